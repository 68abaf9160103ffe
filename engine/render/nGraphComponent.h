#pragma once
// Graph components: the nodes of a small data-flow graph that computes a
// colour. A node that needs an input asks the edge on that input to update;
// the edge updates the node at its far end, which writes its result into
// the edge; the first node then reads the value from the edge. There is no
// cache: a node is updated every time an edge pulls it.
//
// Values are {kind, 32-bit payload} pairs (the "variable" value type): kind
// 0 u32, 1 s32, 2 f32. Pins are named after the reflected field they stand
// for, without its leading 'm' and 'p' characters; a pin's id is the text
// CRC of the full field name, by which graph patch files name pins.
//
// The root filter draws the graph: the nodes behind its inputs bind what
// they have (a base map its texture), then the filter records a full-screen
// quad of the colour into the draw context.
#include "engine/core/KzObject.h"
#include "engine/core/KzOscillator.h"
#include "engine/core/KzString.h"

class cResource;
class cDraw;

namespace nGraphComponent {

struct Value {
    enum : u32 { KIND_U32 = 0, KIND_S32 = 1, KIND_F32 = 2 };
    u32 mKind = KIND_U32;
    u32 mBits = 0;

    static Value ofU32(u32 v) { return {KIND_U32, v}; }
    static Value ofS32(s32 v) { return {KIND_S32, static_cast<u32>(v)}; }
    static Value ofF32(f32 v);
    f32 asF32() const;
    // The value as an integer: an f32 truncated toward zero (NaN 0, held at
    // the ends of the range), integers as they are.
    u32 asInteger() const;
};

class Base;
class Edge;
class Graph;

struct Pin {
    enum : u32 { INPUT = 1, OUTPUT = 2 };
    u32 mDirection = 0;
    KzString mName;
    u32 mId = 0;
    Edge* mpEdge = nullptr;
    Pin* mpNext = nullptr;
};

class Base : public KzObject {
    KZ_DTI_DECLARE(Base)
public:
    enum Kind : u32 {
        KIND_COLOR = 1,
        KIND_FILTER = 2,
        KIND_ARITHMETIC = 3,
        KIND_SOURCE = 4,
        KIND_EDGE = 5,
        KIND_BASEMAP = 6,
    };

    Base();
    ~Base() override;
    void createProperty(KzPropertyList* list) override;
    // Does nothing while the component is disabled.
    virtual void update(f32 deltaTime);
    // Records into the draw context; nothing for the kinds that only compute.
    virtual void draw(cDraw* draw);

    Pin* getFirstPin() const { return mpFirstPin; }
    Pin* findPin(u32 id) const;
    Graph* getGraph() const { return mpGraph; }
    Base* getNext() const { return mpNext; }

    bool mEnable = true;
    u32 mType = 0;
    u32 mObjectListID = 0;

protected:
    // Names the pin after its field and appends it to the pin list.
    void addPin(Pin& pin, u32 direction, const char* fieldName);
    // Updates the edge on an input and takes its value; `fallback` without one.
    Value pull(const Pin& pin, Value fallback, f32 deltaTime);
    // Draws the component behind the edge on a pin, when it has one.
    void drawThrough(const Pin& pin, cDraw* draw);
    // Writes into the edge on an output, when it has one.
    void push(const Pin& pin, Value value);
    // Destroys the edges attached to the pins.
    void destroyEdges();

private:
    friend class Graph;
    friend class Edge;
    bool mBusy = false;  // being updated: not pulled again
    Pin* mpFirstPin = nullptr;
    Pin* mpLastPin = nullptr;
    Base* mpPrev = nullptr;
    Base* mpNext = nullptr;
    Graph* mpGraph = nullptr;
};

class Color : public Base {
    KZ_DTI_DECLARE(Color)
public:
    Color();
    ~Color() override;
    void createProperty(KzPropertyList* list) override;
    void update(f32 deltaTime) override;
    void draw(cDraw* draw) override;
    u32 mColor;  // R bits 0-7 ... A bits 24-31
    Pin mInputR, mInputG, mInputB, mInputA, mOutput;
};

class Filter : public Base {
    KZ_DTI_DECLARE(Filter)
public:
    // The filter's entries of the shader description: its technique, the
    // input layout of its vertices, the source function slot (the plain
    // colour as its own object, or the base-map function chosen into it)
    // and the base-map texture.
    static constexpr u32 TECHNIQUE = 0x6D5D5063;
    static constexpr u32 LAYOUT = 0x2E1F6004;
    static constexpr u32 SOURCE_SLOT = 0x79401A89;
    static constexpr u32 SOURCE_BASEMAP = 0x5B7C2A8A;
    static constexpr u32 BASEMAP_TEXTURE = 0xF0BBEA8B;
    // A vertex: x, y, z, the colour word, 16 bytes the shader does not read.
    static constexpr u32 VERTEX_STRIDE = 32;

    Filter();
    ~Filter() override;
    void createProperty(KzPropertyList* list) override;
    void update(f32 deltaTime) override;
    // The full-screen quad of the input colour (or mColor).
    void draw(cDraw* draw) override;
    // The source slot with its own object (untextured) or the base map's.
    static void selectSource(cDraw* draw, bool textured);
    u32 mColor;
    Pin mInputColor, mFunction;
};

// Add, Sub, Mul and Div: A op B in A's kind.
class Arithmetic : public Base {
    KZ_DTI_DECLARE(Arithmetic)
public:
    Arithmetic();
    ~Arithmetic() override;
    void createProperty(KzPropertyList* list) override;
    void update(f32 deltaTime) override;
    Value mValue;
    Pin mInputA, mInputB, mOutput;

protected:
    enum Op { ADD, SUB, MUL, DIV };
    virtual Op getOp() const = 0;
};

class Add : public Arithmetic {
    KZ_DTI_DECLARE(Add)
    Op getOp() const override { return ADD; }
};
class Sub : public Arithmetic {
    KZ_DTI_DECLARE(Sub)
    Op getOp() const override { return SUB; }
};
class Mul : public Arithmetic {
    KZ_DTI_DECLARE(Mul)
    Op getOp() const override { return MUL; }
};
class Div : public Arithmetic {
    KZ_DTI_DECLARE(Div)
    Op getOp() const override { return DIV; }
};

class Variable : public Base {
    KZ_DTI_DECLARE(Variable)
public:
    Variable();
    ~Variable() override;
    void createProperty(KzPropertyList* list) override;
    void update(f32 deltaTime) override;
    Value mValue;
    Pin mOutput;
};

class Oscillator : public Base {
    KZ_DTI_DECLARE(Oscillator)
public:
    Oscillator();
    ~Oscillator() override;
    void createProperty(KzPropertyList* list) override;
    void update(f32 deltaTime) override;
    // Its phase-loop flag is the envelope mode, the phase factor the
    // envelope time and the phase time the envelope state.
    KzOscillator mOscillator;
    Pin mOutput;
};

class Edge : public Base {
    KZ_DTI_DECLARE(Edge)
public:
    Edge();
    ~Edge() override;
    void update(f32 deltaTime) override;
    void draw(cDraw* draw) override;
    // Joins the producer's output pin to the consumer's input pin, first
    // letting go of any pins it had.
    void connect(Base* consumer, Pin* input, Base* producer, Pin* output);
    void disconnect();

    Value mValue;
    Base* mpConsumer = nullptr;
    Pin* mpInput = nullptr;
    Base* mpProducer = nullptr;
    Pin* mpOutput = nullptr;
};

class BaseMap : public Base {
    KZ_DTI_DECLARE(BaseMap)
public:
    BaseMap();
    ~BaseMap() override;
    void createProperty(KzPropertyList* list) override;
    void update(f32 deltaTime) override;
    void draw(cDraw* draw) override;
    cResource* mpBaseMap = nullptr;  // holds one reference
    Pin mInFunc, mOutFunc;

private:
    KzObject* getBaseMap() const;
    void setBaseMap(KzObject* texture);
};

// The components of one graph in list order, and its root filter.
class Graph {
public:
    Graph() = default;
    ~Graph() { clear(); }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Creates a component of the class, appends it and answers it (null for
    // a class that is no component or cannot be made).
    Base* add(KzDTI* dti);
    void remove(Base* component);
    void clear();
    // mObjectListID = 1, 2, 3 ... in list order.
    void number();

    static constexpr u32 PULL_BUDGET_BASE = 1024;
    static constexpr u32 PULL_BUDGET_PER_COMPONENT = 16;

    // Updates the root filter (when there is one and it is enabled).
    void update(f32 deltaTime);
    // Draws the root filter (when there is one and it is enabled).
    void draw(cDraw* draw);

    Base* getFirst() const { return mpFirst; }
    Base* getLast() const { return mpLast; }
    Filter* getRoot() const { return mpRoot; }
    u32 getCount() const { return mCount; }

private:
    Base* mpFirst = nullptr;
    Base* mpLast = nullptr;
    Filter* mpRoot = nullptr;
    u32 mCount = 0;
    friend class Edge;
    u32 mPullBudget = PULL_BUDGET_BASE;
};

}  // namespace nGraphComponent
