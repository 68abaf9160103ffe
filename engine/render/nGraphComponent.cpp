#include "engine/render/nGraphComponent.h"

#include <climits>
#include <cstring>

#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/render/rTexture.h"
#include "engine/render/sShader2.h"

namespace nGraphComponent {

KZ_DTI_DEFINE_NAMED(Base, "nGraphComponent::Base", KzObject, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(Color, "nGraphComponent::Color", Base, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Filter, "nGraphComponent::Filter", Base, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Arithmetic, "nGraphComponent::Arithmetic", Base, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(Add, "nGraphComponent::Add", Arithmetic, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Sub, "nGraphComponent::Sub", Arithmetic, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Mul, "nGraphComponent::Mul", Arithmetic, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Div, "nGraphComponent::Div", Arithmetic, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Variable, "nGraphComponent::Variable", Base, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Oscillator, "nGraphComponent::Oscillator", Base, 0, 0, true);
KZ_DTI_DEFINE_NAMED(Edge, "nGraphComponent::Edge", Base, 0, 0, true);
KZ_DTI_DEFINE_NAMED(BaseMap, "nGraphComponent::BaseMap", Base, 0, 0, true);

namespace {

using P = KzProperty;

constexpr u32 kOpaqueBlack = 0xFF000000u;

}  // namespace

// ---- values -----------------------------------------------------------------------

Value Value::ofF32(f32 v) {
    Value r{KIND_F32, 0};
    std::memcpy(&r.mBits, &v, 4);
    return r;
}

f32 Value::asF32() const {
    switch (mKind) {
        case KIND_S32: return static_cast<f32>(static_cast<s32>(mBits));
        case KIND_F32: {
            f32 v;
            std::memcpy(&v, &mBits, 4);
            return v;
        }
        default: return static_cast<f32>(mBits);
    }
}

u32 Value::asInteger() const {
    if (mKind != KIND_F32) return mBits;
    const f32 v = asF32();
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return static_cast<u32>(INT_MAX);
    if (v <= -2147483648.0f) return static_cast<u32>(INT_MIN);
    return static_cast<u32>(static_cast<s32>(v));
}

// ---- the base ---------------------------------------------------------------------

Base::Base() = default;

Base::~Base() {
    if (mpGraph) mpGraph->remove(this);
}

void Base::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(P::field("mEnable", 0, this, &mEnable));
    list->add(P::field("mType", 0, this, &mType));
    list->add(P::field("mObjectListID", 0, this, &mObjectListID));
}

void Base::update(f32) {}

void Base::draw(cDraw*) {}

void Base::addPin(Pin& pin, u32 direction, const char* fieldName) {
    pin.mDirection = direction;
    const char* name = fieldName;
    while (*name == 'm' || *name == 'p') ++name;
    pin.mName = *name ? name : "NoName";
    pin.mId = crc32Text(fieldName, 0xFFFFFFFF);
    pin.mpNext = nullptr;
    if (mpLastPin) {
        mpLastPin->mpNext = &pin;
    } else {
        mpFirstPin = &pin;
    }
    mpLastPin = &pin;
}

Pin* Base::findPin(u32 id) const {
    for (Pin* p = mpFirstPin; p; p = p->mpNext) {
        if (p->mId == id) return p;
    }
    return nullptr;
}

Value Base::pull(const Pin& pin, Value fallback, f32 deltaTime) {
    Edge* edge = pin.mpEdge;
    if (!edge) return fallback;
    edge->update(deltaTime);
    return edge->mValue;
}

void Base::drawThrough(const Pin& pin, cDraw* draw) {
    if (pin.mpEdge) pin.mpEdge->draw(draw);
}

void Base::push(const Pin& pin, Value value) {
    if (pin.mpEdge) pin.mpEdge->mValue = value;
}

void Base::destroyEdges() {
    for (Pin* p = mpFirstPin; p; p = p->mpNext) {
        // The edge's destructor clears this pin's reference.
        while (Edge* edge = p->mpEdge) delete edge;
    }
    // An edge that names one of the pins but lost the pin to a later edge
    // is not attached any more; it lets go of this component all the same.
    for (Base* b = mpGraph ? mpGraph->getFirst() : nullptr; b; b = b->mpNext) {
        if (b->mType != KIND_EDGE || !b->isKindOf(Edge::DTI)) continue;
        auto* edge = static_cast<Edge*>(b);
        if (edge->mpConsumer == this || edge->mpProducer == this) edge->disconnect();
    }
}

// ---- colour and filter ------------------------------------------------------------------

Color::Color() : mColor(kOpaqueBlack) {
    mType = KIND_COLOR;
    addPin(mInputR, Pin::INPUT, "mInputR");
    addPin(mInputG, Pin::INPUT, "mInputG");
    addPin(mInputB, Pin::INPUT, "mInputB");
    addPin(mInputA, Pin::INPUT, "mInputA");
    addPin(mOutput, Pin::OUTPUT, "mOutput");
}

Color::~Color() { destroyEdges(); }

void Color::createProperty(KzPropertyList* list) {
    Base::createProperty(list);
    list->add(P::field("mColor", P::TYPE_COLOR, 0, this, &mColor));
}

void Color::update(f32 deltaTime) {
    if (!mEnable) return;
    u32 color = mColor;
    const Pin* inputs[4] = {&mInputR, &mInputG, &mInputB, &mInputA};
    for (u32 c = 0; c < 4; ++c) {
        if (!inputs[c]->mpEdge) continue;
        const u32 channel = pull(*inputs[c], Value{}, deltaTime).asInteger() & 0xFF;
        color = (color & ~(0xFFu << (8 * c))) | (channel << (8 * c));
    }
    push(mOutput, Value::ofU32(color));
}

void Color::draw(cDraw* draw) {
    if (!mEnable) return;
    for (const Pin* input : {&mInputR, &mInputG, &mInputB, &mInputA}) drawThrough(*input, draw);
}

Filter::Filter() : mColor(kOpaqueBlack) {
    mType = KIND_FILTER;
    addPin(mInputColor, Pin::INPUT, "mInputColor");
    addPin(mFunction, Pin::OUTPUT, "mFunction");
}

Filter::~Filter() { destroyEdges(); }

void Filter::createProperty(KzPropertyList* list) {
    Base::createProperty(list);
    list->add(P::field("mColor", P::TYPE_COLOR, 0, this, &mColor));
}

void Filter::update(f32 deltaTime) {
    if (!mEnable) return;
    if (mInputColor.mpEdge) mInputColor.mpEdge->update(deltaTime);
    if (mFunction.mpEdge) mFunction.mpEdge->update(deltaTime);
}

void Filter::selectSource(cDraw* draw, bool textured) {
    const sShader2* shaders = sShader2::getInstance();
    const u32 chosen = textured ? SOURCE_BASEMAP : SOURCE_SLOT;
    const void* object = shaders ? shaders->getObject(chosen).object : nullptr;
    draw->bindObject(SOURCE_SLOT, object, textured ? sShader2::choiceWord(SOURCE_SLOT, chosen) : SOURCE_SLOT & 0xFFF);
}

void Filter::draw(cDraw* draw) {
    if (!mEnable || !draw) return;
    draw->setTechnique(TECHNIQUE, 0);
    draw->setInputLayout(0, LAYOUT);
    draw->setPrimitiveKind(cDraw::PRIMITIVE_TRIANGLE_STRIP);
    draw->setTexture(BASEMAP_TEXTURE, nullptr);
    selectSource(draw, false);
    u32 color = mColor;
    if (Edge* input = mInputColor.mpEdge) {
        input->draw(draw);
        color = input->mValue.asInteger();
    }
    drawThrough(mFunction, draw);
    draw->commitState();
    if (u8* quad = static_cast<u8*>(draw->allocVertices(4, VERTEX_STRIDE))) {
        static constexpr f32 kCorners[4][2] = {{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
        std::memset(quad, 0, 4 * VERTEX_STRIDE);
        for (u32 v = 0; v < 4; ++v) {
            u8* out = quad + v * VERTEX_STRIDE;
            const f32 position[3] = {kCorners[v][0], kCorners[v][1], 0.0f};
            std::memcpy(out, position, sizeof(position));
            std::memcpy(out + 12, &color, 4);
        }
    }
    draw->draw();
}

// ---- arithmetic ------------------------------------------------------------------------------

Arithmetic::Arithmetic() {
    mType = KIND_ARITHMETIC;
    addPin(mInputA, Pin::INPUT, "mInputA");
    addPin(mInputB, Pin::INPUT, "mInputB");
    addPin(mOutput, Pin::OUTPUT, "mOutput");
}

Arithmetic::~Arithmetic() { destroyEdges(); }

void Arithmetic::createProperty(KzPropertyList* list) {
    Base::createProperty(list);
    list->add(P::field("mValue", P::TYPE_VARIABLE, 0, this, &mValue));
}

void Arithmetic::update(f32 deltaTime) {
    if (!mEnable) return;
    const Op op = getOp();
    const Value a = pull(mInputA, Value::ofF32(0.0f), deltaTime);
    const Value b = pull(mInputB, Value::ofF32(op == DIV ? 1.0f : 0.0f), deltaTime);
    Value r{a.mKind, 0};
    if (a.mKind == Value::KIND_F32) {
        const f32 x = a.asF32();
        const f32 y = b.asF32();
        const f32 v = op == ADD ? x + y : op == SUB ? x - y : op == MUL ? x * y : x / y;
        r = Value::ofF32(v);
    } else {
        const u32 x = a.mBits;
        const u32 y = b.asInteger();
        switch (op) {
            // Integer sums wrap as the machine's do.
            case ADD: r.mBits = x + y; break;
            case SUB: r.mBits = x - y; break;
            case MUL: r.mBits = x * y; break;
            case DIV:
                // A divisor of zero, and the one signed quotient that does
                // not fit, give 0.
                if (y == 0) {
                    r.mBits = 0;
                } else if (a.mKind == Value::KIND_S32) {
                    const s32 sx = static_cast<s32>(x);
                    const s32 sy = static_cast<s32>(y);
                    r.mBits = (sx == INT_MIN && sy == -1) ? 0 : static_cast<u32>(sx / sy);
                } else {
                    r.mBits = x / y;
                }
                break;
        }
    }
    mValue = r;
    push(mOutput, r);
}

// ---- sources ----------------------------------------------------------------------------

Variable::Variable() {
    mType = KIND_SOURCE;
    addPin(mOutput, Pin::OUTPUT, "mOutput");
}

Variable::~Variable() { destroyEdges(); }

void Variable::createProperty(KzPropertyList* list) {
    Base::createProperty(list);
    list->add(P::field("mValue", P::TYPE_VARIABLE, 0, this, &mValue));
}

void Variable::update(f32) {
    if (!mEnable) return;
    push(mOutput, mValue);
}

Oscillator::Oscillator() {
    mType = KIND_SOURCE;
    // A sine of amplitude 1 around 0, running.
    mOscillator.setup(KzOscillator::Sine, 0.0f, 1.0f, 1.0f);
    mOscillator.mValue = 0.0f;
    mOscillator.mOffset = 0.0f;
    mOscillator.mPhase = 0.0f;
    mOscillator.mEnable = 1;
    mOscillator.mEnvMode = 0;
    mOscillator.mTriggerMode = 0;
    mOscillator.mFinished = 0;
    mOscillator.mEnvTime = 1.0f;
    mOscillator.mEnvState = 0.0f;
    addPin(mOutput, Pin::OUTPUT, "mOutput");
}

Oscillator::~Oscillator() { destroyEdges(); }

void Oscillator::createProperty(KzPropertyList* list) {
    Base::createProperty(list);
    list->add(P::field("mOscillator", 0, this, &mOscillator));
}

void Oscillator::update(f32 deltaTime) {
    if (!mEnable) return;
    KzOscillator& o = mOscillator;
    const bool running = o.mEnable && !(o.mTriggerMode && o.mFinished);
    if (running) {
        o.step(deltaTime);
        if (o.mEnvMode) {
            // The phase loop: a second clock (the phase time, over the
            // period times the phase factor) scales the last offset.
            const f32 span = o.mPeriod * o.mEnvTime;
            o.mEnvState += deltaTime;
            f32 p = span != 0.0f ? o.mEnvState / span : 0.0f;
            if (p >= 1.0f) p -= 1.0f;
            o.mEnvState = p * span;
            o.mOffset *= p;
            o.mValue = o.mBaseValue + o.mOffset;
        }
    }
    push(mOutput, Value::ofF32(running ? o.mValue : o.mBaseValue));
}

// ---- edges --------------------------------------------------------------------------------

Edge::Edge() { mType = KIND_EDGE; }

Edge::~Edge() { disconnect(); }

void Edge::update(f32 deltaTime) {
    if (!mEnable || !mpProducer || mpProducer->mBusy) return;
    // Pulls are not cached: a graph read from a file could make them loop
    // (a node feeding itself) or multiply (nodes shared many times over).
    // A node is never pulled while it is being updated, and one graph
    // update pulls at most its budget.
    if (Graph* graph = mpProducer->mpGraph) {
        if (graph->mPullBudget == 0) return;
        --graph->mPullBudget;
    }
    mpProducer->mBusy = true;
    mpProducer->update(deltaTime);
    mpProducer->mBusy = false;
}

void Edge::draw(cDraw* draw) {
    // The same guard as the pulls: a loop in the graph draws each node once
    // at most on its way down.
    if (!mEnable || !mpProducer || mpProducer->mBusy) return;
    if (Graph* graph = mpProducer->mpGraph) {
        if (graph->mPullBudget == 0) return;
        --graph->mPullBudget;
    }
    mpProducer->mBusy = true;
    mpProducer->draw(draw);
    mpProducer->mBusy = false;
}

void Edge::disconnect() {
    if (mpInput && mpInput->mpEdge == this) mpInput->mpEdge = nullptr;
    if (mpOutput && mpOutput->mpEdge == this) mpOutput->mpEdge = nullptr;
    mpConsumer = mpProducer = nullptr;
    mpInput = mpOutput = nullptr;
}

void Edge::connect(Base* consumer, Pin* input, Base* producer, Pin* output) {
    disconnect();
    mpConsumer = consumer;
    mpInput = input;
    mpProducer = producer;
    mpOutput = output;
    if (input) input->mpEdge = this;
    if (output) output->mpEdge = this;
}

// ---- base map ---------------------------------------------------------------------------

BaseMap::BaseMap() {
    mType = KIND_BASEMAP;
    addPin(mInFunc, Pin::INPUT, "mInFunc");
    addPin(mOutFunc, Pin::OUTPUT, "mOutFunc");
}

BaseMap::~BaseMap() {
    destroyEdges();
    if (mpBaseMap) mpBaseMap->release();
}

KzObject* BaseMap::getBaseMap() const { return mpBaseMap; }

void BaseMap::setBaseMap(KzObject* texture) {
    auto* t = texture && texture->isKindOf(rTexture::DTI) ? static_cast<cResource*>(texture) : nullptr;
    if (t) t->addRef();
    if (mpBaseMap) mpBaseMap->release();
    mpBaseMap = t;
}

void BaseMap::createProperty(KzPropertyList* list) {
    Base::createProperty(list);
    KzProperty p;
    p.initCustomAccessor(this, "mpBaseMap", "resource", P::getterOf<P::TYPE_CLASSREF, &BaseMap::getBaseMap>(),
                         P::setterOf<P::TYPE_CLASSREF, &BaseMap::setBaseMap>(), 0, nullptr, nullptr);
    list->add(p);
}

void BaseMap::update(f32 deltaTime) {
    if (!mEnable) return;
    if (mInFunc.mpEdge) mInFunc.mpEdge->update(deltaTime);
}

void BaseMap::draw(cDraw* draw) {
    if (!mEnable) return;
    drawThrough(mInFunc, draw);
    if (!mpBaseMap) return;
    // setBaseMap keeps only textures.
    draw->setTexture(Filter::BASEMAP_TEXTURE, static_cast<rTexture*>(mpBaseMap)->getTexture());
    Filter::selectSource(draw, true);
}

// ---- the graph -----------------------------------------------------------------------------

Base* Graph::add(KzDTI* dti) {
    if (!dti || !dti->isKindOf(&Base::DTI)) return nullptr;
    KzObject* object = dti->newInstance();
    if (!object) return nullptr;
    auto* c = static_cast<Base*>(object);
    c->mpPrev = mpLast;
    c->mpNext = nullptr;
    if (mpLast) {
        mpLast->mpNext = c;
    } else {
        mpFirst = c;
    }
    mpLast = c;
    c->mpGraph = this;
    ++mCount;
    if (!mpRoot && c->isKindOf(Filter::DTI)) mpRoot = static_cast<Filter*>(c);
    return c;
}

void Graph::remove(Base* c) {
    if (!c || c->mpGraph != this) return;
    if (c->mpPrev) {
        c->mpPrev->mpNext = c->mpNext;
    } else {
        mpFirst = c->mpNext;
    }
    if (c->mpNext) {
        c->mpNext->mpPrev = c->mpPrev;
    } else {
        mpLast = c->mpPrev;
    }
    c->mpGraph = nullptr;
    c->mpPrev = c->mpNext = nullptr;
    --mCount;
    if (c == mpRoot) {
        mpRoot = nullptr;
        for (Base* b = mpFirst; b; b = b->mpNext) {
            if (b->mType == Base::KIND_FILTER && b->isKindOf(Filter::DTI)) {
                mpRoot = static_cast<Filter*>(b);
                break;
            }
        }
    }
}

void Graph::clear() {
    // Each component leaves the graph in its destructor (taking the edges on
    // its pins with it).
    while (mpFirst) delete mpFirst;
    mpRoot = nullptr;
}

void Graph::update(f32 deltaTime) {
    mPullBudget = PULL_BUDGET_BASE + PULL_BUDGET_PER_COMPONENT * mCount;
    if (mpRoot && mpRoot->mEnable) {
        mpRoot->mBusy = true;
        mpRoot->update(deltaTime);
        mpRoot->mBusy = false;
    }
}

void Graph::draw(cDraw* draw) {
    mPullBudget = PULL_BUDGET_BASE + PULL_BUDGET_PER_COMPONENT * mCount;
    if (mpRoot && mpRoot->mEnable && draw) {
        mpRoot->mBusy = true;
        mpRoot->draw(draw);
        mpRoot->mBusy = false;
    }
}

void Graph::number() {
    u32 id = 1;
    for (Base* b = mpFirst; b; b = b->mpNext) b->mObjectListID = id++;
}

}  // namespace nGraphComponent
