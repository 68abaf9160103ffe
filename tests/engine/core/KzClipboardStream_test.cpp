#include "engine/core/KzClipboardStream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/KzDTI.h"
#include "platform/clipboard/Clipboard.h"
#include "tests/engine/core/BudgetAllocator.h"

TEST(KzClipboardStream, IsCreatedByNameClosed) {
    KzDTI* dti = KzDTI::find("KzClipboardStream");
    ASSERT_NE(dti, nullptr);
    KzObject* o = dti->newInstance();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->isKindOf(KzStream::DTI));
    KzStream* s = static_cast<KzStream*>(o);
    EXPECT_FALSE(s->isReadable());
    EXPECT_FALSE(s->isWritable());
    delete o;
}

TEST(KzClipboardStream, PublishesWrittenTextWithATerminator) {
    KzClipboardStream writer;
    ASSERT_TRUE(writer.open(KzClipboardStream::MODE_WRITE, clipboard::FORMAT_TEXT, 2));
    // The clipboard is held until close.
    KzClipboardStream other;
    EXPECT_FALSE(other.open(KzClipboardStream::MODE_READ, clipboard::FORMAT_TEXT));
    EXPECT_TRUE(writer.isWritable());
    EXPECT_FALSE(writer.isReadable());
    EXPECT_EQ(writer.write("ab", 2), 2u);  // capacity 2 doubles: a byte stays free
    EXPECT_EQ(writer.write("c", 1), 1u);
    EXPECT_EQ(writer.tell(), 3u);
    writer.close();
    EXPECT_FALSE(writer.isWritable());
    EXPECT_FALSE(clipboard::isClipboardOpen());

    KzClipboardStream reader;
    ASSERT_TRUE(reader.open(KzClipboardStream::MODE_READ, clipboard::FORMAT_TEXT));
    EXPECT_EQ(reader.getSize(), 4u);
    char text[8];
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(reader.read(text, sizeof(text)), 4u);
    EXPECT_EQ(std::memcmp(text, "abc\0", 4), 0);
    EXPECT_EQ(reader.seek(1, KzStream::FROM_END), 3u);
    EXPECT_EQ(reader.write("z", 1), 0u);
    reader.close();
    EXPECT_FALSE(clipboard::isClipboardOpen());

    // No data under another format: the open fails and lets go of the clipboard.
    KzClipboardStream missing;
    EXPECT_FALSE(missing.open(KzClipboardStream::MODE_READ, 0x4242));
    EXPECT_FALSE(clipboard::isClipboardOpen());
}

TEST(KzMemoryStream, OwningStreamReturnsItsBufferEvenWhenItMayNotGrow) {
    BudgetAllocator heap(4096);
    {
        KzMemoryStream s(4096, KzMemoryStream::MODE_WRITE, &heap);
        EXPECT_EQ(heap.live, 1);
    }
    EXPECT_EQ(heap.live, 0);
}
