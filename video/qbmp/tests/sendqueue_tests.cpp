// Send queue: admission and drop rules, the frame index, growth while wrapped.
#include "qbmp_sendqueue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qbmp_sdk;

namespace {

// Builds a message of size bytes in total, header included. The size must be at least 6, since
// size - 6 is unsigned and would wrap.
QbmpSendMsg frameMsg(int qav_type, size_t size, uint8_t fill)
{
    // The message just points at its payload, so the bytes are kept here for the whole run. When
    // the outer vector grows, the inner vectors are moved and their buffers stay where they are.
    static std::vector<std::vector<uint8_t>> keep;
    keep.emplace_back(size - 6, fill);
    QbmpSendMsg m;
    m.header_len = 6;
    // The first byte of each message identifies it when the drained bytes are checked.
    m.header[0] = fill;
    m.payload = keep.back().data();
    m.payload_len = static_cast<uint32_t>(size - 6);
    m.m_frame_type = qav_type;
    return m;
}

// Reads everything queued, in order, through the pieces the worker sends.
std::vector<uint8_t> drain(SendBufferManager& q)
{
    std::vector<uint8_t> out;
    // A piece is one contiguous stretch, so wrapped data takes more than one round.
    while (q.dataSize() > 0) {
        size_t len = 0;
        const uint8_t* p = q.piece(&len);
        // Copied before consume, which releases the space for new messages.
        out.insert(out.end(), p, p + len);
        q.consume(len);
    }
    return out;
}

TEST(SendQueue, ElevenFramesAtMostWhateverTheirSize)
{
    SendBufferManager q;
    ASSERT_EQ(q.initialise(102400, 102400), 0);
    bool video = false;
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(q.addFrameMessage(frameMsg(251, 100, uint8_t(i)), &video), 0) << i;
    // Only 1100 of 102400 bytes are in use, so the refusal comes from the frame count.
    EXPECT_EQ(q.addFrameMessage(frameMsg(251, 10, 99), &video), -2);
    EXPECT_TRUE(video) << "a dropped video frame asks for the live-mode rule";
    EXPECT_EQ(q.addFrameMessage(frameMsg(249, 10, 99), &video), -2);
    EXPECT_FALSE(video) << "a dropped audio frame does not";
    // Exactly one whole frame, so its index entry is freed and another frame can enter.
    q.consume(100); // the worker sent the oldest frame
    EXPECT_EQ(q.indexedFrames(), 10);
    EXPECT_EQ(q.addFrameMessage(frameMsg(251, 10, 42), &video), 0);
}

TEST(SendQueue, FrameQueueNeverGrowsPastItsMaximum)
{
    SendBufferManager q;
    ASSERT_EQ(q.initialise(102400, 102400), 0); // QBMP_Init(65536) gives max(65536, 102400)
    bool video = false;
    EXPECT_EQ(q.addFrameMessage(frameMsg(249, 102401, 1), &video), -2);
    // A frame may fill the buffer to the last byte; no spare byte is needed to tell full from
    // empty.
    EXPECT_EQ(q.addFrameMessage(frameMsg(249, 102400, 1), &video), 0);
    EXPECT_EQ(q.capacity(), 102400u);
}

TEST(SendQueue, ControlQueueGrowsByDoublingUpToItsMaximum)
{
    SendBufferManager q;
    ASSERT_EQ(q.initialise(2048, 10240), 0);
    // 3000 bytes do not fit in 2048, and one doubling to 4096 is enough.
    q.addControlMessage(frameMsg(0, 3000, 1));
    EXPECT_EQ(q.capacity(), 4096u);
    EXPECT_EQ(q.dataSize(), 3000u);
    // 3000 + 12000 exceeds 10240. The message is dropped whole and the queued one stays intact.
    q.addControlMessage(frameMsg(0, 12000, 2));
    EXPECT_EQ(q.dataSize(), 3000u) << "over the maximum: dropped";
}

TEST(SendQueue, PartialSendShrinksOldestEntry)
{
    SendBufferManager q;
    ASSERT_EQ(q.initialise(102400, 102400), 0);
    bool video = false;
    ASSERT_EQ(q.addFrameMessage(frameMsg(250, 5000, 1), &video), 0);
    ASSERT_EQ(q.addFrameMessage(frameMsg(251, 700, 2), &video), 0);
    // Ends inside the first frame: 5000 - 1200 leaves 3800, and the frame stays in the index until
    // its last byte is sent.
    q.consume(1200);
    EXPECT_EQ(q.oldestRemaining(), 3800u);
    EXPECT_EQ(q.oldestStart(), 1200u);
    EXPECT_EQ(q.oldestPartialRemaining(), 3800u);
    q.consume(3800);
    EXPECT_EQ(q.oldestPartialRemaining(), 0u) << "the next frame is untouched";
    EXPECT_EQ(q.indexedFrames(), 1);
}

TEST(SendQueue, GrowthWhileWrappedKeepsOrderAndIndex)
{
    SendBufferManager q;
    ASSERT_EQ(q.initialise(100, 1000), 0);
    bool video = false;
    ASSERT_EQ(q.addFrameMessage(frameMsg(251, 60, 1), &video), 0);
    ASSERT_EQ(q.addFrameMessage(frameMsg(251, 30, 2), &video), 0);
    q.consume(60); // read position 60, write 90
    ASSERT_EQ(q.addFrameMessage(frameMsg(251, 40, 3), &video), 0); // wraps: 10 at the end, 30 at the start
    EXPECT_EQ(q.capacity(), 100u);
    // 70 bytes are queued and 200 arrive, so 270 are needed. Growing lays the wrapped pieces out
    // in order from position 0, and the index entries must move with them.
    ASSERT_EQ(q.addFrameMessage(frameMsg(251, 200, 4), &video), 0); // grows while wrapped
    EXPECT_GT(q.capacity(), 100u);
    EXPECT_EQ(q.oldestStart(), 0u);
    EXPECT_EQ(q.oldestRemaining(), 30u);
    EXPECT_EQ(q.indexedFrames(), 3);
    const std::vector<uint8_t> all = drain(q);
    ASSERT_EQ(all.size(), 270u);
    // The frames start at 0, 30 and 30 + 40 = 70, in the order they were added.
    EXPECT_EQ(all[0], 2);
    EXPECT_EQ(all[30], 3);
    EXPECT_EQ(all[70], 4);
    EXPECT_EQ(q.indexedFrames(), 0);
}

TEST(SendQueue, EmptyPayloadIsNotQueuedAndOverConsumeIsRefused)
{
    SendBufferManager q;
    ASSERT_EQ(q.initialise(0, 0), 0);
    EXPECT_EQ(q.capacity(), 3145728u) << "0 means 3 MiB";
    QbmpSendMsg m;
    m.header_len = 6;
    m.m_frame_type = 249;
    bool video = false;
    // Not queueing a header without payload counts as success, not as a drop.
    EXPECT_EQ(q.addFrameMessage(m, &video), 0);
    EXPECT_EQ(q.dataSize(), 0u);
    // The size is unsigned, so consuming 10 bytes from an empty queue must not take it below zero.
    q.consume(10);
    EXPECT_EQ(q.dataSize(), 0u);
}

} // namespace
