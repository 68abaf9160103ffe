#include "engine/ai/cAIConditionTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/ai/cAISvUserProcess.h"
#include "engine/ai/sAI.h"

KZ_DTI_DEFINE(cAIConditionTreeNode, cAIObject, 0, 0);
KZ_DTI_DEFINE(cAIConditionTree, cAIObject, 0, 0);
KZ_DTI_DEFINE_NAMED(cAIConditionTree::TreeInfo, "cAIConditionTree::TreeInfo", cAIObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIConditionTree::OperationWorkNode, "cAIConditionTree::OperationWorkNode",
                    cAIConditionTreeNode, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIConditionTree::ConstWorkNode, "cAIConditionTree::ConstWorkNode", cAIConditionTreeNode, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(cAIConditionTree::ConstEnumWorkNode, "cAIConditionTree::ConstEnumWorkNode",
                    cAIConditionTreeNode, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cAIConditionTree::VariableWorkNode, "cAIConditionTree::VariableWorkNode", cAIConditionTreeNode,
                    0, 0, true);

namespace {

using Kind = AIValueKind;
using Node = cAIConditionTreeNode;

// Floats meeting integers are cut toward zero; values beyond the integer's
// range stop at its ends and NaN is 0 (a plain conversion of those would be
// undefined).
s32 condTruncS32(f32 v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return static_cast<s32>(0x80000000u);
    return static_cast<s32>(v);
}
s64 condTruncS64(f64 v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0) return 0x7FFFFFFFFFFFFFFFll;
    if (v <= -9223372036854775808.0) return static_cast<s64>(0x8000000000000000ull);
    return static_cast<s64>(v);
}

// A u32 takes part as a signed 32-bit integer.
s32 condU32(const Node* n) { return static_cast<s32>(n->getU32()); }

// A bool or state as a mask: all ones when true.
s32 condMask(const Node* n, u32 kind) {
    const bool on = kind == Kind::BOOL ? n->getBool() : n->getState() == 1;
    return on ? -1 : 0;
}

// The general truth of a value: bool itself, s32 and s64 through getS32,
// u32 through getU32, state when it is 1.
bool condTruth(const Node* n, u32 kind, bool* defined) {
    *defined = true;
    switch (kind) {
    case Kind::BOOL: return n->getBool();
    case Kind::S32:
    case Kind::S64: return n->getS32() != 0;
    case Kind::U32: return n->getU32() != 0;
    case Kind::STATE: return n->getState() == 1;
    default: *defined = false; return false;
    }
}

// The second operand of bit tests and integer and/or, as 32 bits.
bool condBits32(const Node* b, u32 kb, s32* y) {
    switch (kb) {
    case Kind::BOOL:
    case Kind::STATE: *y = condMask(b, kb); return true;
    case Kind::S32:
    case Kind::U32:
    case Kind::S64: *y = b->getS32(); return true;
    case Kind::F32:
    case Kind::F64: *y = condTruncS32(b->getF32()); return true;
    default: return false;
    }
}
bool condBits64(const Node* b, u32 kb, s64* y) {
    switch (kb) {
    case Kind::BOOL:
    case Kind::STATE: *y = condMask(b, kb); return true;
    case Kind::S32:
    case Kind::U32:
    case Kind::S64: *y = b->getS64(); return true;
    case Kind::F32:
    case Kind::F64: *y = condTruncS64(b->getF64()); return true;
    default: return false;
    }
}

// Texts order by length first, then byte by byte as unsigned bytes.
int condTextOrder(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    if (la != lb) return la < lb ? -1 : 1;
    const int c = std::memcmp(a, b, la);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

enum CondOrder { COND_UNORDERED, COND_LESS, COND_EQUAL, COND_GREATER };

template <class T>
CondOrder condOrderOf(T x, T y) {
    if (x < y) return COND_LESS;
    if (x > y) return COND_GREATER;
    if (x == y) return COND_EQUAL;
    return COND_UNORDERED;  // NaN
}

CondOrder condOrder(const Node* a, const Node* b) {
    if (!a || !b) return COND_UNORDERED;
    const u32 ka = a->getType();
    const u32 kb = b->getType();
    switch (ka) {
    case Kind::S32:
    case Kind::U32: {
        const s32 x = ka == Kind::S32 ? a->getS32() : condU32(a);
        switch (kb) {
        case Kind::S32:
        case Kind::S64: return condOrderOf(x, b->getS32());
        case Kind::F32:
        case Kind::F64: return condOrderOf(x, condTruncS32(b->getF32()));
        case Kind::U32: return condOrderOf(x, condU32(b));
        default: return COND_UNORDERED;
        }
    }
    case Kind::F32: {
        const f32 x = a->getF32();
        switch (kb) {
        case Kind::S32:
        case Kind::S64: return condOrderOf(x, static_cast<f32>(b->getS32()));
        case Kind::F32:
        case Kind::F64: return condOrderOf(x, b->getF32());
        case Kind::U32: return condOrderOf(x, static_cast<f32>(condU32(b)));
        default: return COND_UNORDERED;
        }
    }
    case Kind::S64: {
        const s64 x = a->getS64();
        switch (kb) {
        case Kind::S32:
        case Kind::S64: return condOrderOf(x, b->getS64());
        case Kind::F32:
        case Kind::F64: return condOrderOf(x, condTruncS64(b->getF64()));
        case Kind::U32: return condOrderOf(x, static_cast<s64>(condU32(b)));
        default: return COND_UNORDERED;
        }
    }
    case Kind::F64: {
        const f64 x = a->getF64();
        switch (kb) {
        case Kind::S32:
        case Kind::S64: return condOrderOf(x, static_cast<f64>(b->getS64()));
        case Kind::F32:
        case Kind::F64: return condOrderOf(x, b->getF64());
        case Kind::U32: return condOrderOf(x, static_cast<f64>(condU32(b)));
        default: return COND_UNORDERED;
        }
    }
    case Kind::STRING:
        if (kb != Kind::STRING) return COND_UNORDERED;
        switch (condTextOrder(a->getString(), b->getString())) {
        case -1: return COND_LESS;
        case 1: return COND_GREATER;
        default: return COND_EQUAL;
        }
    default: return COND_UNORDERED;
    }
}

bool condBitTest(u32 op, const Node* a, const Node* b) {
    if (!a || !b) return false;
    const u32 ka = a->getType();
    const u32 kb = b->getType();
    if (ka == Kind::S32 || ka == Kind::U32) {
        const s32 x = a->getS32();
        s32 y = 0;
        if (!condBits32(b, kb, &y)) return false;
        return op == cAIConditionTree::OperationWorkNode::OP_ALL_BITS ? (x & y) == y : (x & y) != 0;
    }
    if (ka == Kind::S64) {
        const s64 x = a->getS64();
        s64 y = 0;
        if (!condBits64(b, kb, &y)) return false;
        return op == cAIConditionTree::OperationWorkNode::OP_ALL_BITS ? (x & y) == y : (x & y) != 0;
    }
    return false;
}

bool condAnd(const Node* a, const Node* b) {
    if (!a || !b) return false;
    const u32 ka = a->getType();
    const u32 kb = b->getType();
    bool defined = false;
    switch (ka) {
    case Kind::BOOL: {
        const bool t = condTruth(b, kb, &defined);
        return defined && a->getBool() && t;
    }
    case Kind::S32:
    case Kind::U32: {
        s32 y = 0;
        return condBits32(b, kb, &y) && (a->getS32() & y) != 0;
    }
    case Kind::STATE: {
        const s32 value = kb == Kind::STATE ? b->getState() : (condTruth(b, kb, &defined) ? 1 : 0);
        if (kb != Kind::STATE && !defined) return false;
        return a->getState() == 1 && value == 1;
    }
    case Kind::S64: {
        const s64 x = a->getS64();
        if (kb == Kind::BOOL || kb == Kind::STATE) return condTruth(b, kb, &defined) && x != 0;
        s64 y = 0;
        return condBits64(b, kb, &y) && (x & y) != 0;
    }
    default: return false;
    }
}

bool condOr(const Node* a, const Node* b) {
    if (!a || !b) return false;
    const u32 ka = a->getType();
    const u32 kb = b->getType();
    bool defined = false;
    switch (ka) {
    case Kind::BOOL:
    case Kind::STATE: {
        // The operand's kind is checked first: a float or text fails the
        // test even when this side is true.
        const bool t = condTruth(b, kb, &defined);
        if (!defined) return false;
        const bool self = ka == Kind::BOOL ? a->getBool() : a->getState() == 1;
        return self || t;
    }
    case Kind::S32:
    case Kind::U32: {
        s32 y = 0;
        return condBits32(b, kb, &y) && (a->getS32() != 0 || y != 0);
    }
    case Kind::S64: {
        const s64 x = a->getS64();
        if (kb == Kind::BOOL || kb == Kind::STATE) return x != 0 || condTruth(b, kb, &defined);
        s64 y = 0;
        if (kb == Kind::S32 || kb == Kind::U32 || kb == Kind::S64) {
            y = b->getS64();
        } else if (kb == Kind::F32 || kb == Kind::F64) {
            y = condTruncS64(b->getF64());
        } else {
            return false;
        }
        return x != 0 || y != 0;
    }
    default: return false;
    }
}

}  // namespace

// ---- work-node base ----

cAIConditionTreeNode::~cAIConditionTreeNode() {
    for (u32 i = 0; i < mChildCount; ++i) delete mppChildren[i];
    delete[] mppChildren;
}

bool cAIConditionTreeNode::evaluateChildren(cAIConditionTree* tree) {
    for (u32 i = 0; i < mChildCount; ++i) {
        if (mppChildren[i] && !mppChildren[i]->evaluate(tree)) return false;
    }
    return true;
}

bool cAIConditionTreeNode::evaluate(cAIConditionTree* tree) { return evaluateChildren(tree); }

// ---- operations ----

bool cAIConditionTree::OperationWorkNode::isTrue(const Node* a) {
    if (!a) return false;
    switch (a->getType()) {
    case Kind::BOOL: return a->getBool();
    case Kind::S32: return a->getS32() != 0;
    case Kind::STATE: return a->getState() == 1;
    case Kind::S64: return a->getS64() != 0;
    default: return false;
    }
}

bool cAIConditionTree::OperationWorkNode::equal(const Node* a, const Node* b) {
    if (!a || !b) return false;
    const u32 ka = a->getType();
    const u32 kb = b->getType();
    switch (ka) {
    case Kind::BOOL: {
        const bool x = a->getBool();
        switch (kb) {
        case Kind::BOOL: return x == b->getBool();
        case Kind::S32: return x == (b->getS32() != 0);
        case Kind::U32: return x == (b->getU32() != 0);
        case Kind::STATE: return x == (b->getState() == 1);
        case Kind::S64: return x == (b->getS64() != 0);
        default: return false;
        }
    }
    case Kind::S32:
    case Kind::U32: {
        const s32 x = ka == Kind::S32 ? a->getS32() : condU32(a);
        switch (kb) {
        case Kind::BOOL:
        case Kind::STATE: return x == condMask(b, kb);
        case Kind::S32:
        case Kind::S64: return x == b->getS32();
        case Kind::F32:
        case Kind::F64: return x == condTruncS32(b->getF32());
        case Kind::U32: return x == condU32(b);
        default: return false;
        }
    }
    case Kind::F32: {
        const f32 x = a->getF32();
        switch (kb) {
        case Kind::S32: return x == static_cast<f32>(b->getS32());
        case Kind::F32:
        case Kind::F64: return x == b->getF32();
        case Kind::U32: return x == static_cast<f32>(condU32(b));
        case Kind::S64: return x == static_cast<f32>(b->getS64());
        default: return false;
        }
    }
    case Kind::STRING: {
        if (kb != Kind::STRING) return false;
        const char* x = a->getString();
        const char* y = b->getString();
        return std::strcmp(x ? x : "", y ? y : "") == 0;
    }
    case Kind::STATE: {
        const s32 x = a->getState();
        switch (kb) {
        case Kind::BOOL: return x == (b->getBool() ? 1 : 0);
        case Kind::S32:
        case Kind::S64: return x == (b->getS32() != 0 ? 1 : 0);
        case Kind::U32: return x == (b->getU32() != 0 ? 1 : 0);
        case Kind::STATE: return x == b->getState();
        default: return false;
        }
    }
    case Kind::S64: {
        const s64 x = a->getS64();
        switch (kb) {
        case Kind::BOOL:
        case Kind::STATE: return x == static_cast<s64>(condMask(b, kb));
        case Kind::S32:
        case Kind::S64: return x == b->getS64();
        case Kind::F32:
        case Kind::F64: return x == condTruncS64(b->getF64());
        case Kind::U32: return x == static_cast<s64>(condU32(b));
        default: return false;
        }
    }
    case Kind::F64: {
        const f64 x = a->getF64();
        switch (kb) {
        case Kind::S32: return x == static_cast<f64>(b->getS32());
        case Kind::F32: return x == static_cast<f64>(b->getF32());
        case Kind::U32: return x == static_cast<f64>(condU32(b));
        case Kind::S64: return x == static_cast<f64>(b->getS64());
        case Kind::F64: return x == b->getF64();
        default: return false;
        }
    }
    default: return false;
    }
}

bool cAIConditionTree::OperationWorkNode::less(const Node* a, const Node* b) { return condOrder(a, b) == COND_LESS; }

bool cAIConditionTree::OperationWorkNode::greater(const Node* a, const Node* b) {
    return condOrder(a, b) == COND_GREATER;
}

s32 cAIConditionTree::OperationWorkNode::apply(u32 op, const Node* a, const Node* b) {
    switch (op) {
    case OP_TRUE: return isTrue(a) ? 1 : 0;
    case OP_FALSE: return isTrue(a) ? 0 : 1;
    case OP_EQUAL: return equal(a, b) ? 1 : 0;
    case OP_NOT_EQUAL: return equal(a, b) ? 0 : 1;
    case OP_LESS: return less(a, b) ? 1 : 0;
    case OP_LESS_EQUAL: return greater(a, b) ? 0 : 1;
    case OP_GREATER: return greater(a, b) ? 1 : 0;
    case OP_GREATER_EQUAL: return less(a, b) ? 0 : 1;
    case OP_ALL_BITS:
    case OP_ANY_BIT: return condBitTest(op, a, b) ? 1 : 0;
    case OP_AND: return condAnd(a, b) ? 1 : 0;
    case OP_OR: return condOr(a, b) ? 1 : 0;
    default: return 0;
    }
}

bool cAIConditionTree::OperationWorkNode::evaluate(cAIConditionTree* tree) {
    if (!evaluateChildren(tree)) return false;
    const auto* resource = static_cast<const rAIConditionTree::OperationNode*>(getResourceNode());
    const u32 op = resource ? resource->mOperator : 0;
    s32 result = 1;
    const u32 count = getChildCount();
    if (count == 1) {
        result = apply(op, getChild(0), nullptr);
    } else {
        // A chain: every neighbouring pair is tested.
        for (u32 i = 1; i < count; ++i) {
            if (apply(op, getChild(i - 1), getChild(i)) == 0) result = 0;
        }
    }
    mResult = result;
    return true;
}

// ---- constants ----

bool cAIConditionTree::ConstWorkNode::evaluate(cAIConditionTree*) { return true; }
u32 cAIConditionTree::ConstWorkNode::getType() const { return getResourceNode()->getType(); }
bool cAIConditionTree::ConstWorkNode::getBool() const { return getResourceNode()->getBool(); }
s32 cAIConditionTree::ConstWorkNode::getS32() const { return getResourceNode()->getS32(); }
s64 cAIConditionTree::ConstWorkNode::getS64() const { return getResourceNode()->getS64(); }
f32 cAIConditionTree::ConstWorkNode::getF32() const { return getResourceNode()->getF32(); }
f64 cAIConditionTree::ConstWorkNode::getF64() const { return getResourceNode()->getF64(); }
u32 cAIConditionTree::ConstWorkNode::getU32() const { return getResourceNode()->getU32(); }
const char* cAIConditionTree::ConstWorkNode::getString() const { return getResourceNode()->getString(); }
s32 cAIConditionTree::ConstWorkNode::getState() const { return getResourceNode()->getState(); }

void cAIConditionTree::ConstEnumWorkNode::setup() {
    const auto* resource = static_cast<const rAIConditionTree::ConstEnumNode*>(getResourceNode());
    nAI::EnumProp value(resource->mValue);
    value.resolve();
    mResolved = value.mValue;
    if (resource->mIsBitNo) {
        mType = AIValueKind::U32;
        mS32 = static_cast<s32>(1u << (static_cast<u32>(mResolved) & 31u));
        mU32 = static_cast<u32>(mResolved);
    } else {
        mType = AIValueKind::S32;
        mS32 = mResolved;
        mU32 = 0;
    }
}

bool cAIConditionTree::ConstEnumWorkNode::evaluate(cAIConditionTree*) { return true; }

// ---- variables ----

void cAIConditionTree::VariableWorkNode::setup() {
    const auto* resource = static_cast<const rAIConditionTree::VariableNode*>(getResourceNode());
    mIsBitNo = resource->mIsBitNo;
    if (resource->mUseEnumIndex) {
        nAI::EnumProp index(resource->mIndexEnum);
        index.resolve();
        mEnumIndex = index.mValue;
    }
}

s32 cAIConditionTree::VariableWorkNode::getS32() const {
    return mIsBitNo ? static_cast<s32>(1u << (static_cast<u32>(mS32) & 31u)) : mS32;
}

s64 cAIConditionTree::VariableWorkNode::getS64() const {
    if (!mIsBitNo) return mS64;
    const u32 bit = static_cast<u32>(static_cast<u64>(mS64)) & 0xFFu;
    return bit < 64 ? static_cast<s64>(1ull << bit) : 0;
}

bool cAIConditionTree::VariableWorkNode::locate(cAIConditionTree* tree,
                                                const rAIConditionTree::VariableNode::VariableInfo& info,
                                                KzProperty* out) {
    const KzPropertyList* fields = nullptr;
    if (info.mIsSingletonOwner) {
        sAI* ai = sAI::getInstance();
        auto* service =
            ai ? static_cast<cAISvUserProcess*>(ai->findService(&cAISvUserProcess::DTI, nullptr)) : nullptr;
        if (!service) return false;
        cAISvUserProcess::UserObjectInfo* user = service->findUserObjectInfoByName(info.mOwnerName.c_str());
        if (!user || !user->mpObject) return false;
        fields = &user->mProperties;
    } else {
        fields = &tree->getOwnerFields();
    }
    const KzProperty* found = fields->findByName(info.mPropertyName.c_str());
    if (!found) return false;
    *out = *found;
    out->mpNext = nullptr;
    out->mpPrev = nullptr;
    out->mIndex = 0;
    return true;
}

bool cAIConditionTree::VariableWorkNode::evaluate(cAIConditionTree* tree) {
    if (!evaluateChildren(tree)) return false;
    const auto* resource = static_cast<const rAIConditionTree::VariableNode*>(getResourceNode());
    if (!mLocated) {
        if (!locate(tree, resource->mVariable, &mField)) return false;
        mLocated = true;
        const u32 stride = KzProperty::getElementStride(mField.mType);
        if (!mField.isAccessor() && !mField.mpAtomic && mField.mpAddress && stride != 0 &&
            mField.mType != KzProperty::TYPE_STRING && mField.mType != KzProperty::TYPE_CSTRING) {
            mpDirect = static_cast<u8*>(mField.mpAddress);
            mStride = stride;
        }
    }
    u32 element = 0;
    if (mField.isArray()) {
        u64 index = static_cast<u32>(resource->mUseEnumIndex ? mEnumIndex : static_cast<s32>(resource->mIndex));
        if (resource->mIsDynamicIndex) {
            KzProperty indexField{};
            if (!locate(tree, resource->mIndexVariable, &indexField)) return false;
            switch (indexField.mType) {
            case KzProperty::TYPE_U8: index = indexField.getU8(); break;
            case KzProperty::TYPE_U16: index = indexField.getU16(); break;
            case KzProperty::TYPE_U32:
            case KzProperty::TYPE_S32: index = indexField.getU32(); break;
            case KzProperty::TYPE_S8: index = static_cast<u32>(static_cast<s32>(static_cast<s8>(indexField.getU8()))); break;
            case KzProperty::TYPE_S16:
                index = static_cast<u32>(static_cast<s32>(static_cast<s16>(indexField.getU16())));
                break;
            case KzProperty::TYPE_U64:
            case KzProperty::TYPE_S64: index = indexField.getU64(); break;
            case KzProperty::TYPE_F32: index = static_cast<u32>(condTruncS32(indexField.getF32())); break;
            case KzProperty::TYPE_F64: index = static_cast<u64>(condTruncS64(indexField.getF64())); break;
            default: return false;
            }
        }
        if (index >= mField.getCount()) return false;
        element = static_cast<u32>(index);
    }
    if (mpDirect) {
        const u8* at = mpDirect + static_cast<size_t>(element) * mStride;
        switch (mField.mType) {
        case KzProperty::TYPE_BOOL:
            mReadType = Kind::BOOL;
            mBool = *at != 0 ? 1 : 0;
            return true;
        case KzProperty::TYPE_S32:
        case KzProperty::TYPE_U32:
            mReadType = Kind::S32;
            std::memcpy(&mS32, at, 4);
            return true;
        case KzProperty::TYPE_F32:
            mReadType = Kind::F32;
            std::memcpy(&mF32, at, 4);
            return true;
        default:
            break;  // the other types through the record
        }
    }
    mField.mIndex = element;
    switch (mField.mType) {
    case KzProperty::TYPE_BOOL:
        mReadType = Kind::BOOL;
        mBool = mField.getU8() != 0 ? 1 : 0;
        break;
    case KzProperty::TYPE_U8:
        mReadType = Kind::S32;
        mS32 = mField.getU8();
        break;
    case KzProperty::TYPE_U16:
        mReadType = Kind::S32;
        mS32 = mField.getU16();
        break;
    case KzProperty::TYPE_U32:
    case KzProperty::TYPE_S32:
        mReadType = Kind::S32;
        mS32 = static_cast<s32>(mField.getU32());
        break;
    case KzProperty::TYPE_S8:
        mReadType = Kind::S32;
        mS32 = static_cast<s8>(mField.getU8());
        break;
    case KzProperty::TYPE_S16:
        mReadType = Kind::S32;
        mS32 = static_cast<s16>(mField.getU16());
        break;
    case KzProperty::TYPE_U64:
    case KzProperty::TYPE_S64:
        mReadType = Kind::S64;
        mS64 = static_cast<s64>(mField.getU64());
        break;
    case KzProperty::TYPE_F32:
        mReadType = Kind::F32;
        mF32 = mField.getF32();
        break;
    case KzProperty::TYPE_F64:
        mReadType = Kind::F64;
        mF64 = mField.getF64();
        break;
    case KzProperty::TYPE_STRING:
    case KzProperty::TYPE_CSTRING: {
        mReadType = Kind::STRING;
        const char* text = mField.getString();
        // Only a changed text is copied, so a steady value costs no allocation.
        if (std::strcmp(mString.c_str(), text ? text : "") != 0) mString = text ? text : "";
        break;
    }
    default:
        mReadType = Kind::NONE;
        break;
    }
    return true;
}

// ---- trees ----

cAIConditionTree::TreeInfo::~TreeInfo() { delete mpRootNode; }

cAIConditionTree::~cAIConditionTree() { clearTrees(); }

void cAIConditionTree::clearTrees() {
    for (u32 i = 0; i < mTreeCount; ++i) delete mppTrees[i];
    delete[] mppTrees;
    delete[] mpById;
    mppTrees = nullptr;
    mpById = nullptr;
    mTreeCount = 0;
}

cAIConditionTreeNode* cAIConditionTree::buildWorkNode(const rAIConditionTreeNode* node) {
    if (!node) return nullptr;
    KzDTI* workClass = node->getWorkNodeClass();
    if (!workClass || !workClass->isKindOf(&cAIConditionTreeNode::DTI)) return nullptr;
    KzObject* made = workClass->newInstance();
    if (!made) return nullptr;
    auto* work = static_cast<cAIConditionTreeNode*>(made);
    work->mpResourceNode = node;
    const u32 count = node->getChildCount();
    if (count) {
        work->mppChildren = new (std::nothrow) cAIConditionTreeNode*[count]();
        if (!work->mppChildren) {
            delete work;
            return nullptr;
        }
        work->mChildCount = count;
        for (u32 i = 0; i < count; ++i) {
            const rAIConditionTreeNode* child = node->getChild(i);
            if (!child) continue;
            work->mppChildren[i] = buildWorkNode(child);
            if (!work->mppChildren[i]) {
                delete work;
                return nullptr;
            }
        }
    }
    work->setup();
    return work;
}

bool cAIConditionTree::bind(const rAIConditionTree* resource) {
    mpResource = resource;
    if (!resource) return true;
    clearTrees();
    const u32 count = resource->getTreeCount();
    if (count == 0) return true;
    mppTrees = new (std::nothrow) TreeInfo*[count]();
    if (!mppTrees) return false;
    for (u32 i = 0; i < count; ++i) {
        const rAIConditionTree::TreeInfo* from = resource->getTree(i);
        if (!from) continue;
        auto* info = new TreeInfo;
        if (!info) return false;
        mppTrees[mTreeCount++] = info;
        info->mName = from->mName;
        if (from->mpRootNode) {
            info->mpRootNode = buildWorkNode(from->mpRootNode);
            if (!info->mpRootNode) return false;
        }
    }
    mpById = new (std::nothrow) IdEntry[mTreeCount ? mTreeCount : 1];
    if (!mpById) return false;
    for (u32 i = 0; i < mTreeCount; ++i) mpById[i] = {mppTrees[i]->mName.mId, i, mppTrees[i]->mpRootNode};
    std::stable_sort(mpById, mpById + mTreeCount, [](const IdEntry& a, const IdEntry& b) { return a.id < b.id; });
    return true;
}

void cAIConditionTree::setOwner(KzObject* owner) {
    mOwnerFields.clear();
    mpOwner = owner;
    if (owner) owner->createProperty(&mOwnerFields);
}

bool cAIConditionTree::select(u32 id) {
    if (!mpById) return false;
    const IdEntry* end = mpById + mTreeCount;
    const IdEntry* at = std::lower_bound(static_cast<const IdEntry*>(mpById), end, id, [](const IdEntry& e, u32 key) { return e.id < key; });
    if (at == end || at->id != id) return false;
    cAIConditionTreeNode* root = at->root;
    if (!root) return false;
    if (!root->evaluate(this)) return false;
    const u32 kind = root->getType();
    mResultType = kind;
    switch (kind) {
    case Kind::BOOL: mResultBool = root->getBool() ? 1 : 0; break;
    case Kind::S32: mResultInteger = root->getS32(); break;
    case Kind::F32: mResultF32 = root->getF32(); break;
    case Kind::U32: mResultInteger = static_cast<s32>(root->getU32()); break;
    case Kind::STRING: {
        const char* text = root->getString();
        if (std::strcmp(mResultString.c_str(), text ? text : "") != 0) mResultString = text ? text : "";
        break;
    }
    case Kind::STATE: mResultInteger = root->getState(); break;
    case Kind::S64: mResultS64 = root->getS64(); break;
    case Kind::F64: mResultF64 = root->getF64(); break;
    default:
        mResultType = Kind::NONE;
        mResultBool = 0;
        break;
    }
    return true;
}

bool cAIConditionTree::resultIsTrue() const {
    switch (mResultType) {
    case Kind::BOOL: return mResultBool != 0;
    case Kind::S32:
    case Kind::U32: return mResultInteger != 0;
    case Kind::STATE: return mResultInteger == 1;
    case Kind::S64: return mResultS64 != 0;
    default: return false;
    }
}
