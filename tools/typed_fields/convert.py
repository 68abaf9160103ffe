#!/usr/bin/env python3
"""Moves explicit reflected fields to the typed form where the code is the one
the member's type gives.

    KzProperty::field("mSpeed", KzProperty::TYPE_F32, 0, this, &mSpeed)
 -> KzProperty::field("mSpeed", 0, this, &mSpeed)

It finds every call of the explicit forms (`KzProperty::` or `P::` followed by
`field`, `array` or `objectField`) whose code is a `TYPE_...` constant, and asks
the compiler which of them are convertible: every file holding such calls is
compiled once more (syntax only, with the flags of compile_commands.json) with
a probe beside each call that names, in a deliberate error, whether the code
deduced from the address's type equals the written one (for `objectField`,
also whether the class is the member's own). Only those calls are rewritten:
the code argument goes; an `objectField` whose class is the member's own
becomes `field`, one with another class keeps it (the typed `objectField`).
The rest stay explicit and are listed with the code their type would give.
With --helper NAME, calls of a local helper that forwards the explicit form
(name, code, attributes, owner, address) are probed too and become typed
`KzProperty::field` calls.

Usage: tools/typed_fields/convert.py [--build build-test] [--dry-run] [--helper NAME] [paths...]
Paths default to engine, prog and tests. Run it from the repository root after
configuring the build directory; review the diff afterwards.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CALL = re.compile(r'\b((?:KzProperty|P)::)(field|array|objectField)\s*\(')
HELPER = None  # --helper: a local forwarder of the explicit field form
CODE = re.compile(r'^(?:(?:KzProperty|P)::)?TYPE_[A-Z0-9_]+$')
DTI = re.compile(r'^&\s*([A-Za-z_][\w:]*)::DTI$')
RESULT = re.compile(r'KzTypedFieldProbeResult<(\d+), (true|false), (true|false), (\d+)>')
ARITY = {'field': 5, 'array': 6, 'objectField': 6}

PRELUDE = r'''
// ---- typed-fields probe (generated) ----
#ifndef KZ_TYPED_FIELD_PROBE
#define KZ_TYPED_FIELD_PROBE
#include <type_traits>
struct KzTypedFieldProbeNoClass;
template <int Id, bool SameCode, bool SameClass, int Deduced>
struct KzTypedFieldProbeResult;
template <int Id, int Code, class A, class Class>
int kzTypedFieldProbe() {
    using T = std::remove_pointer_t<A>;
    constexpr int deduced = std::is_pointer_v<A> ? KzPropertyType::codeOf<T>() : 0;
    constexpr bool sameClass = [] {
        if constexpr (std::is_void_v<Class>) {
            return true;
        } else if constexpr (std::is_pointer_v<T>) {
            return std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, Class>;
        } else {
            return std::is_same_v<T, Class>;
        }
    }();
    return sizeof(KzTypedFieldProbeResult<Id, deduced == Code, sameClass, deduced>);
}
#endif
// ----
'''

TYPE_NAMES = None  # code number -> TYPE_ name, read from KzProperty.h


def type_names(root):
    names = {}
    text = open(os.path.join(root, 'engine/core/KzProperty.h'), encoding='latin-1').read()
    for m in re.finditer(r'\b(TYPE_[A-Z0-9_]+) = (\d+),', text):
        names.setdefault(int(m.group(2)), m.group(1))
    return names


def split_args(text, base):
    """Top-level arguments of a call body: (text, start, end) with offsets in the file."""
    args, depth, start, i = [], 0, 0, 0
    in_str = None
    while i < len(text):
        c = text[i]
        if in_str:
            if c == '\\':
                i += 2
                continue
            if c == in_str:
                in_str = None
        elif c in '"\'':
            in_str = c
        elif c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
        elif c == '<' and depth == 0:
            pass
        elif c == ',' and depth == 0:
            args.append((text[start:i], base + start, base + i))
            start = i + 1
        i += 1
    args.append((text[start:], base + start, base + len(text)))
    return [(a.strip(), s + (len(a) - len(a.lstrip())), e - (len(a) - len(a.rstrip()))) for a, s, e in args]


def strip_comments(text):
    """Blanks comments (same length) so that calls inside them are not found."""
    def blank(m):
        return re.sub(r'[^\n]', ' ', m.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/', blank, text, flags=re.S)


def find_calls(path):
    text = open(path, encoding='latin-1').read()
    clean = strip_comments(text)
    calls = []
    matches = list(CALL.finditer(clean))
    if HELPER:
        matches += list(re.finditer(r'(?<![\w:.>])()(%s)\s*\(' % re.escape(HELPER), clean))
    for m in matches:
        i, depth = m.end(), 1
        j = i
        while depth and j < len(clean):
            if clean[j] == '(':
                depth += 1
            elif clean[j] == ')':
                depth -= 1
            j += 1
        if depth:
            continue
        kind = 'field' if m.group(2) == HELPER else m.group(2)
        args = split_args(clean[i:j - 1], i)
        if clean[i:j - 1].lstrip().startswith('const char*'):
            continue  # the helper's own definition
        if len(args) != ARITY[kind] or not CODE.match(args[1][0]):
            continue
        if kind == 'objectField':
            d = DTI.match(args[5][0])
            cls = d.group(1) if d else 'KzTypedFieldProbeNoClass'
        else:
            cls = 'void'
        calls.append({'path': path, 'start': m.start(), 'end': j, 'kind': kind, 'prefix': m.group(1),
                      'helper': m.group(2) == HELPER,
                      'args': args, 'class': cls, 'line': text.count('\n', 0, m.start()) + 1})
    return text, calls


def prelude_at(text):
    """Offset after the last #include line near the top of the file."""
    last = 0
    for m in re.finditer(r'^[ \t]*#[ \t]*include[^\n]*\n', text, flags=re.M):
        last = m.end()
    return last


def probed(text, calls, ids):
    out, at = [], 0
    for c, n in sorted(zip(calls, ids), key=lambda x: x[0]['start']):
        out.append(text[at:c['start']])
        addr = c['args'][4][0]
        code = c['args'][1][0]
        out.append('(kzTypedFieldProbe<%d, %s, std::decay_t<decltype(%s)>, %s>(), ' % (n, code, addr, c['class']))
        out.append(text[c['start']:c['end']])
        out.append(')')
        at = c['end']
    out.append(text[at:])
    body = ''.join(out)
    p = prelude_at(body)
    return body[:p] + PRELUDE + body[p:]


def rewritten(text, calls):
    out, at = [], 0
    for c in sorted(calls, key=lambda x: x['start']):
        a = c['args']
        # Drop the code: from its start to the start of the next argument.
        out.append(text[at:a[1][1]])
        if c['helper']:
            head, k = out[-1], c['start'] - at
            out[-1] = head[:k] + 'KzProperty::field' + head[k + len(HELPER):]
        if c['kind'] == 'objectField' and c.get('sameClass'):
            out[-1] = out[-1].replace(c['prefix'] + 'objectField', c['prefix'] + 'field', 1)
            out.append(text[a[2][1]:a[4][2]])
            out.append(text[a[5][2]:c['end']])
        else:
            out.append(text[a[2][1]:c['end']])
        at = c['end']
    out.append(text[at:])
    return ''.join(out)


def compile_command(entry, source, overlay, root):
    args = shlex.split(entry['command'])
    cmd, skip = [], False
    first = True
    for a in args:
        if skip:
            skip = False
            continue
        if a == '-o':
            skip = True
            continue
        if a in ('-c', '-Werror', entry['file']) or a.endswith('ccache'):
            continue
        cmd.append(a)
        if first:
            cmd.append('-I' + overlay)  # before the tree's own include path
            first = False
    rel_dir = os.path.dirname(os.path.relpath(entry['file'], root))
    return cmd + ['-fsyntax-only', '-fmax-errors=0', '-iquote', os.path.join(root, rel_dir), source]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', default='build-test')
    ap.add_argument('--dry-run', action='store_true')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--helper', help='also convert calls of this local helper, which forwards the explicit form '
                                     '(name, code, attributes, owner, address); they become KzProperty::field')
    ap.add_argument('paths', nargs='*', default=['engine', 'prog', 'tests'])
    opt = ap.parse_args()
    global HELPER
    HELPER = opt.helper
    root = os.getcwd()
    names = type_names(root)
    db = {os.path.realpath(e['file']): e for e in json.load(open(os.path.join(opt.build, 'compile_commands.json')))}

    files = {}
    for p in opt.paths:
        walk = [(os.path.dirname(p), [], [os.path.basename(p)])] if os.path.isfile(p) else os.walk(p)
        for d, _, fs in walk:
            for f in fs:
                if f.endswith(('.cpp', '.h')):
                    path = os.path.realpath(os.path.join(d, f))
                    text, calls = find_calls(path)
                    if calls:
                        files[path] = (text, calls)
    sites = [c for _, cs in files.values() for c in cs]
    if not sites:
        print('no explicit fields with a constant code')
        return 0

    overlay = tempfile.mkdtemp(prefix='typed_fields.')
    ids = {}
    for path, (text, calls) in files.items():
        numbers = []
        for c in calls:
            ids[len(ids)] = c
            numbers.append(len(ids) - 1)
        target = os.path.join(overlay, os.path.relpath(path, root))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, 'w', encoding='latin-1') as f:
            f.write(probed(text, calls, numbers))

    # Translation units: the probed sources, and the sources that include a
    # probed header (compiled from an overlay copy so that its include is
    # found there).
    headers = [os.path.relpath(p, root) for p in files if p.endswith('.h')]
    units = set(p for p in files if p.endswith('.cpp'))
    for src in db:
        if headers and src.startswith(root + os.sep):
            body = open(src, encoding='latin-1').read()
            if any(('"%s"' % h) in body or ('"%s"' % os.path.basename(h)) in body for h in headers):
                units.add(src)
    jobs = []
    for src in sorted(units):
        if src not in db:
            print('warning: %s is not in compile_commands.json; its calls are left' % os.path.relpath(src, root))
            continue
        copy = os.path.join(overlay, os.path.relpath(src, root))
        if not os.path.exists(copy):
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            with open(copy, 'w', encoding='latin-1') as f:
                f.write(open(src, encoding='latin-1').read())
        jobs.append(compile_command(db[src], copy, overlay, root))

    def run(cmd):
        return subprocess.run(cmd, cwd=opt.build, capture_output=True, text=True, errors='replace').stderr

    results = {}
    with ThreadPoolExecutor(max_workers=opt.jobs) as pool:
        for err in pool.map(run, jobs):
            for m in RESULT.finditer(err):
                results[int(m.group(1))] = (m.group(2) == 'true', m.group(3) == 'true', int(m.group(4)))

    convert = {}
    kept, unknown = [], []
    for n, c in ids.items():
        where = '%s:%d' % (os.path.relpath(c['path'], root), c['line'])
        if n not in results:
            unknown.append(where)
        elif results[n][0]:
            # objectField keeps its class argument when the class is not the
            # member's own (it becomes the typed objectField).
            c['sameClass'] = results[n][1]
            convert.setdefault(c['path'], []).append(c)
        else:
            deduced = results[n][2]
            kept.append('%s: %s %s (the type gives %s)' % (
                where, c['kind'], c['args'][1][0].split('::')[-1], names.get(deduced, 'no code') if deduced else 'no code'))

    count = sum(len(v) for v in convert.values())
    for path, calls in sorted(convert.items()):
        if not opt.dry_run:
            text = files[path][0]
            with open(path, 'w', encoding='latin-1') as f:
                f.write(rewritten(text, calls))
        print('%s: %d converted' % (os.path.relpath(path, root), len(calls)))
    print('\n%d of %d explicit fields %s to the typed form.' % (count, len(ids), 'convertible' if opt.dry_run else 'moved'))
    if kept:
        print('\nKept explicit (%d):' % len(kept))
        for k in kept:
            print('  ' + k)
    if unknown:
        print('\nNot probed (the file did not compile with the probe; left as they are) (%d):' % len(unknown))
        for u in unknown:
            print('  ' + u)
    subprocess.run(['rm', '-rf', overlay])
    return 0


if __name__ == '__main__':
    sys.exit(main())
