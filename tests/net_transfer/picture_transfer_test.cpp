// The picture transfer between machines of one session: the host's block senders and single-block
// answers, the slots they take, the joining side's downloader with its lost blocks, early
// announcements, hostile blocks, "Abort" and the written file; and the pacing by link speed.
#include <atomic>
#include <mutex>
#include <thread>

#include "net/session/NetSession.h"
#include "net/session/SessionWindows.h"
#include "platform/dplay/fake_directplay.h"
#include "tests/net_transfer/transfer_support.h"

namespace {

using namespace ttest;
using net::Bytes;
constexpr NodeKind F = NodeKind::Full;
constexpr NodeKind R = NodeKind::Raw;

std::vector<net::ImageBlockMessage> Blocks(const std::vector<Received>& all) {
    std::vector<net::ImageBlockMessage> out;
    for (const Received& r : all) {
        net::ImageBlockMessage m;
        if (r.Type() == net::IMAGEBLOCK && net::DecodeImageBlock(r.data, m)) out.push_back(m);
    }
    return out;
}

bool Has(const std::vector<Received>& all, uint16_t type) {
    return std::any_of(all.begin(), all.end(), [&](const Received& r) { return r.Type() == type; });
}

Bytes WholePictureRequest() {
    return net::EncodeImageBlockRequest({-1});
}

class PictureTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        pauses.clear();
        net::SetSenderPauseObserver([this](int, uint32_t ms) {
            std::lock_guard lock(pauseMutex);
            pauses.push_back(ms);
        });
    }
    void TearDown() override { net::SetSenderPauseObserver(nullptr); }
    std::vector<uint32_t> Pauses() {
        std::lock_guard lock(pauseMutex);
        return pauses;
    }
    // The host offers a picture of `bytes`.
    void OfferPicture(const std::vector<uint8_t>& bytes) {
        const std::string path = folder.File("host_picture.bmp");
        WriteBytes(path, bytes);
        SetPicturePath(path);
    }

    TempInstallFolder folder;
    std::mutex pauseMutex;
    std::vector<uint32_t> pauses;
};

TEST(PictureBlocks, BlockCountAndLengthsFollowTheFileSize) {
    struct Case {
        uint32_t size;
        std::vector<uint32_t> lengths;
    };
    const Case cases[] = {
        {0, {}},         {1, {1}},          {255, {255}},         {256, {256}},
        {257, {256, 1}}, {512, {256, 256}}, {513, {256, 256, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(net::ImageBlockCount(c.size), c.lengths.size());
        for (uint32_t i = 0; i < c.lengths.size(); ++i)
            EXPECT_EQ(net::ImageBlockLength(c.size, i), c.lengths[i]);
        EXPECT_EQ(net::ImageBlockLength(c.size, uint32_t(c.lengths.size())), 0u);
    }
}

TEST(PictureBlocks, PauseIsOneMessageAtTenBitsAByteOnTheLink) {
    struct Case {
        uint32_t hundredBaud;
        uint32_t bytes;
        uint32_t pauseMs;
    };
    const Case cases[] = {
        {0, 256, 5}, // unknown speed: 500000 bit/s
        {288, 256, 88}, {144, 256, 177}, {0, 88, 1},
        {288, 88, 30},  {5000, 256, 5}, // a link that reports 500000 itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hundredBaud << " x100 bit/s, " << c.bytes << " bytes");
        EXPECT_EQ(net::MessagePauseMs(net::LinkBitsPerSecond(c.hundredBaud), c.bytes), c.pauseMs);
    }
    EXPECT_EQ(net::LinkBitsPerSecond(0), 500000u);
}

TEST(PictureBlocks, PacingAsksTheDirectPlayObjectForBothLinks) {
    struct Case {
        uint32_t hundredBaud;
        bool requesterKnown;
        uint32_t blockPause;
        uint32_t syncPause;
    };
    const Case cases[] = {
        {0, true, 5, 1},      // DirectPlay reports no speed on either side
        {288, true, 88, 30},  // both links at 28800
        {144, false, 177, 0}, // the requester is unknown: his link counts as 500000, the slower is ours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hundredBaud);
        dplay::FakeLanOptions options;
        options.hundredBaud = c.hundredBaud;
        auto lan = std::make_shared<dplay::FakeLan>(options);
        auto host = lan->NewDirectPlay();
        auto guest = lan->NewDirectPlay();
        ASSERT_EQ(host->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        ASSERT_EQ(guest->InitializeConnection(dplay::FakeTcpConnection().address, 0), dplay::DP_OK);
        dplay::SessionDesc2 desc;
        desc.sessionName = "pace";
        desc.maxPlayers = 4;
        ASSERT_EQ(host->Open(desc, dplay::DPOPEN_CREATE), dplay::DP_OK);
        host->GetSessionDesc2(desc);
        ASSERT_EQ(guest->Open(desc, dplay::DPOPEN_JOIN), dplay::DP_OK);
        uint32_t local = 0, remote = 0;
        ASSERT_EQ(host->CreatePlayer("host", {}, nullptr, 0, 0, local), dplay::DP_OK);
        ASSERT_EQ(guest->CreatePlayer("guest", {}, nullptr, 0, 0, remote), dplay::DP_OK);
        const uint32_t requester = c.requesterKnown ? remote : 0x7777;
        net::AdoptDirectPlayObject(std::move(host));
        EXPECT_EQ(net::PacingPauseMs(local, requester, 256), c.blockPause);
        if (c.requesterKnown) {
            EXPECT_EQ(net::PacingPauseMs(local, requester, 88), c.syncPause);
        }
        net::ReleaseDirectPlayObject();
    }
    // Without a DirectPlay object every link counts as 500000 bit/s.
    EXPECT_EQ(net::PacingPauseMs(2, 3, 256), 5u);
}

TEST_F(PictureTransfer, SenderSendsEveryBlockInOrderWithoutAPauseAfterTheLastThenFinished) {
    for (uint32_t size : {512u, 257u, 256u, 0u}) {
        SCOPED_TRACE(size);
        SetUp();
        Net net({F, R});
        const auto picture = Pattern(size);
        OfferPicture(picture);
        net.SendRaw(1, net::kServerPlayerId, WholePictureRequest());
        auto got = net.CollectUntil(1, [](auto& all) { return Has(all, net::FINISHEDSENDINGIMAGE); });
        ASSERT_TRUE(Has(got, net::FINISHEDSENDINGIMAGE));
        // Blocks, then FINISHEDSENDINGIMAGE last, all from the host's own player.
        const auto blocks = Blocks(got);
        ASSERT_EQ(blocks.size(), net::ImageBlockCount(size));
        std::vector<uint8_t> joined;
        for (uint32_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].index, i);
            EXPECT_EQ(blocks[i].length, net::ImageBlockLength(size, i));
            joined.insert(joined.end(), blocks[i].data.begin(), blocks[i].data.begin() + blocks[i].length);
        }
        EXPECT_EQ(joined, picture);
        EXPECT_EQ(got.back().Type(), net::FINISHEDSENDINGIMAGE);
        for (const Received& r : got)
            if (r.Type() == net::IMAGEBLOCK || r.Type() == net::FINISHEDSENDINGIMAGE)
                EXPECT_EQ(r.from, net[0].player);
        // One pause of 5 ms between two blocks, none after the last.
        EXPECT_EQ(Pauses(), std::vector<uint32_t>(blocks.empty() ? 0 : blocks.size() - 1, 5u));
        // The sender waits for the player's word, then ends and the host lets the bytes go.
        EXPECT_TRUE(net::ImageSenderSlot(0).running);
        net.SendRaw(1, net::kServerPlayerId, net::EncodeBareMessage({net::FINISHEDRECEIVINGIMAGE}), true);
        auto ack = net.CollectUntil(1, [](auto& all) { return Has(all, net::FINISHEDRECEIVINGIMAGE_ACK); });
        EXPECT_TRUE(Has(ack, net::FINISHEDRECEIVINGIMAGE_ACK));
        EXPECT_TRUE(Eventually([] { return !net::ImageSenderSlot(0).running; }));
        EXPECT_FALSE(net::ServedPictureLoaded());
    }
}

TEST_F(PictureTransfer, SingleBlockRequestsAreAnsweredByTheServerPlayerWithinTheBlockCount) {
    struct Case {
        uint32_t size;
        int32_t index;
        uint32_t length; // 0: no answer
    };
    const Case cases[] = {{512, 1, 256}, {257, 1, 1}, {257, 0, 256}, {512, 2, 0}, {257, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, block " << c.index);
        Net net({F, R});
        const auto picture = Pattern(c.size, 3);
        OfferPicture(picture);
        net.SendRaw(1, net::kServerPlayerId, net::EncodeImageBlockRequest({c.index}));
        // A block asked for afterwards shows that the request above was handled before it.
        const uint32_t marker = c.index == 0 ? 1 : 0;
        net.SendRaw(1, net::kServerPlayerId, net::EncodeImageBlockRequest({int32_t(marker)}));
        auto got = net.CollectUntil(1, [&](auto& all) {
            auto b = Blocks(all);
            return std::any_of(b.begin(), b.end(), [&](auto& m) { return m.index == marker; });
        });
        auto blocks = Blocks(got);
        ASSERT_EQ(blocks.size(), c.length ? 2u : 1u);
        for (const Received& r : got)
            if (r.Type() == net::IMAGEBLOCK) EXPECT_EQ(r.from, net::kServerPlayerId);
        if (c.length) {
            const auto& m = blocks[0];
            EXPECT_EQ(m.index, uint32_t(c.index));
            ASSERT_EQ(m.length, c.length);
            EXPECT_TRUE(std::equal(m.data.begin(), m.data.begin() + m.length,
                                   picture.begin() + size_t(c.index) * 256));
        }
        // Single blocks start no sender.
        EXPECT_FALSE(net::ImageSenderSlot(0).running);
    }
}

TEST_F(PictureTransfer, RepeatedWholeRequestGetsNoSecondSenderAndPlayersTakeTheLowestFreeSlots) {
    Net net({F, R, R, R});
    OfferPicture(Pattern(512));
    const uint32_t a = net[1].player, b = net[2].player, c = net[3].player;
    // Without faults a message is at its machine at once: a few passes handle it.
    auto settle = [&] {
        for (int k = 0; k < 3; ++k)
            net.PumpOnce();
    };
    net.SendRaw(1, net::kServerPlayerId, WholePictureRequest());
    settle();
    net.SendRaw(1, net::kServerPlayerId, WholePictureRequest());
    settle();
    EXPECT_TRUE(net::ImageSenderSlot(0).running);
    EXPECT_EQ(net::ImageSenderSlot(0).requester, a);
    EXPECT_FALSE(net::ImageSenderSlot(1).running);
    net.SendRaw(2, net::kServerPlayerId, WholePictureRequest());
    settle();
    EXPECT_TRUE(net::ImageSenderSlot(1).running);
    EXPECT_EQ(net::ImageSenderSlot(1).requester, b);
    // A's sender ends once he has everything; C then gets the lowest free slot, 0.
    net.SendRaw(1, net::kServerPlayerId, net::EncodeBareMessage({net::FINISHEDRECEIVINGIMAGE}), true);
    settle();
    ASSERT_TRUE(Eventually([] { return !net::ImageSenderSlot(0).running; }));
    net.SendRaw(3, net::kServerPlayerId, WholePictureRequest());
    settle();
    EXPECT_TRUE(net::ImageSenderSlot(0).running);
    EXPECT_EQ(net::ImageSenderSlot(0).requester, c);
    EXPECT_TRUE(net::ImageSenderSlot(1).running);
    // A picture in use stays loaded while senders run.
    EXPECT_TRUE(net::ServedPictureLoaded());
}

TEST_F(PictureTransfer, FinishedSendingWaitsForRoomInAFullOutgoingQueue) {
    // Without the provider's guarantee the host's guaranteed messages wait in its outgoing queue;
    // here it is full of messages the player has not acknowledged yet.
    Net net({F, R}, {}, false);
    OfferPicture(Pattern(512));
    const net::Bytes filler = net::EncodeBareMessage({net::NEWHOST});
    auto queueOne = [&] {
        return net[0].delivery->SendNetMessage(net::kServerPlayerId, net[1].player, dplay::DPSEND_GUARANTEED,
                                               filler.data(), uint32_t(filler.size()));
    };
    for (int i = 0; i < net::kQueueEntries; ++i)
        ASSERT_TRUE(queueOne());
    ASSERT_FALSE(queueOne());
    net.SendRaw(1, net::kServerPlayerId, WholePictureRequest());
    auto got = net.CollectUntil(1, [](auto& all) { return Blocks(all).size() == 2; });
    ASSERT_EQ(Blocks(got).size(), 2u);
    EXPECT_FALSE(Has(got, net::FINISHEDSENDINGIMAGE));
    // The player acknowledges everything at last: FINISHEDSENDINGIMAGE still reaches him.
    net[0].delivery->ClearQueue(net::kOutgoingQueue);
    got = net.CollectUntil(1, [](auto& all) { return Has(all, net::FINISHEDSENDINGIMAGE); });
    EXPECT_TRUE(Has(got, net::FINISHEDSENDINGIMAGE));
}

TEST_F(PictureTransfer, SenderOfAPlayerWhoLeavesEndsAndFreesItsSlot) {
    Net net({F, R});
    OfferPicture(Pattern(600));
    net.SendRaw(1, net::kServerPlayerId, WholePictureRequest());
    net.CollectUntil(1, [](auto& all) { return Has(all, net::FINISHEDSENDINGIMAGE); });
    ASSERT_TRUE(net::ImageSenderSlot(0).running);
    net::FreeSlot(1); // the leave handler frees the player's slot
    EXPECT_TRUE(Eventually([] { return !net::ImageSenderSlot(0).running; }));
    EXPECT_FALSE(net::ServedPictureLoaded());
}

TEST_F(PictureTransfer, StopTransferThreadsEndsSendersThatWaitForTheirPlayer) {
    Net net({F, R, R});
    OfferPicture(Pattern(300));
    net.SendRaw(1, net::kServerPlayerId, WholePictureRequest());
    net.SendRaw(2, net::kServerPlayerId, WholePictureRequest());
    net.PumpUntil([] { return net::ImageSenderSlot(0).running && net::ImageSenderSlot(1).running; });
    net::StopTransferThreads();
    EXPECT_FALSE(net::ImageSenderSlot(0).running);
    EXPECT_FALSE(net::ImageSenderSlot(1).running);
}

TEST_F(PictureTransfer, DownloadUnderLossCompletesByteIdentical) {
    dplay::FaultSettings faults;
    faults.seed = 11;
    faults.lossPercent = 30;
    faults.duplicatePercent = 10;
    Net net({F, F}, faults, /*guaranteed=*/false);
    const auto picture = Pattern(256 * 11 + 100, 9);
    OfferPicture(picture);
    net.On(1, [&] {
        net::OnImageName(uint32_t(picture.size()));
        net::StartDownloadImageThread();
    });
    ASSERT_TRUE(net.PumpUntil([] { return net::LastDownloadOutcome() != net::DownloadOutcome::Running; }));
    EXPECT_EQ(net::LastDownloadOutcome(), net::DownloadOutcome::Written);
    EXPECT_EQ(ReadBytes(net::DownloadedPictureFile()), picture);
    EXPECT_GT(net.network().Stats().lost, 0u);
    // The host's sender hears that the player has everything and ends.
    EXPECT_TRUE(net.PumpUntil([] { return !net::ImageSenderSlot(0).running; }));
    EXPECT_FALSE(net[1].delivery->WaitPending());
    EXPECT_FALSE(net::ImageBlockReceived(0)); // the buffers are gone with the download
}

TEST_F(PictureTransfer, FinishedSendingThatArrivesBeforeTheWaitStillEndsIt) {
    // The host is raw: the test hands the blocks and the announcement in at once, before the
    // downloader can have begun its wait.
    Net net({R, F});
    const auto picture = Pattern(300, 5);
    net.On(1, [&] {
        net::OnImageName(uint32_t(picture.size()));
        net::StartDownloadImageThread();
    });
    net::OnFinishedSendingImage();
    for (uint32_t i = 0; i < 2; ++i)
        net::OnImageBlock(i, picture.data() + i * 256, net::ImageBlockLength(300, i));
    ASSERT_TRUE(Eventually([] { return net::LastDownloadOutcome() != net::DownloadOutcome::Running; }));
    EXPECT_EQ(net::LastDownloadOutcome(), net::DownloadOutcome::Written);
    EXPECT_EQ(ReadBytes(net::DownloadedPictureFile()), picture);
    auto atHost = net.Take(0);
    EXPECT_TRUE(Has(atHost, net::FINISHEDRECEIVINGIMAGE));
}

TEST_F(PictureTransfer, BlocksOutsideTheAnnouncedPictureAreIgnored) {
    Net net({R, F});
    RegisteredWindow dialog(net::SessionWindowKind::DownloadImage);
    const auto picture = Pattern(300);
    net.On(1, [&] {
        net::OnImageName(300);
        net::StartDownloadImageThread();
    });
    struct Case {
        uint32_t index;
        uint32_t length;
        bool stored;
    };
    const Case cases[] = {
        {2, 44, false},  // past the block count
        {1, 256, false}, // the last block is 44 bytes: 256 would run past the buffer
        {0, 10, false},  // shorter than a whole block
        {0, 256, true},  {1, 44, true},
    };
    uint32_t counted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.index << ", " << c.length << " bytes");
        std::vector<uint8_t> data(256, 0xAB);
        net::OnImageBlock(c.index, data.data(), c.length);
        if (c.stored) counted += c.length;
        EXPECT_EQ(net::ImageBlockReceived(c.index), c.stored);
        EXPECT_EQ(dialog.w.received.load(), counted);
    }
    net::AbortDownloadImageThread();
    // A size no picture has is refused: nothing would be fetched.
    net::OnImageName(net::kMaxPictureFileBytes + 1);
    EXPECT_EQ(net::DownloadFileSize(), 0u);
    net::OnImageName(net::kMaxPictureFileBytes);
    EXPECT_EQ(net::DownloadFileSize(), net::kMaxPictureFileBytes);
}

TEST_F(PictureTransfer, AbortDuringTheFirstRequestLeavesNoPendingWait) {
    Net net({R, F});
    RegisteredWindow dialog(net::SessionWindowKind::DownloadImage);
    net.On(1, [&] {
        net::OnImageName(5000);
        net::StartDownloadImageThread();
    });
    // The raw host sees the first request for the whole picture and does not answer it.
    auto got = net.CollectUntil(0, [](auto& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const Received& r) { return r.Type() == net::REQUESTIMAGEBLOCK; });
    });
    net::ImageBlockRequest request;
    ASSERT_FALSE(got.empty());
    ASSERT_TRUE(net::DecodeImageBlockRequest(got.back().data, request));
    EXPECT_EQ(request.index, -1);
    net::AbortDownloadImageThread();
    EXPECT_EQ(net::LastDownloadOutcome(), net::DownloadOutcome::Aborted);
    EXPECT_FALSE(net[1].delivery->WaitPending());
    // A late block finds no buffers and raises no count.
    std::vector<uint8_t> data(256, 1);
    net::OnImageBlock(0, data.data(), 256);
    EXPECT_FALSE(net::ImageBlockReceived(0));
    EXPECT_EQ(dialog.w.received.load(), 0u);
    EXPECT_TRUE(dialog.w.Commands().empty());
    // The next request-and-wait of the program is accepted and gets its answer.
    std::atomic<bool> done{false};
    std::thread hostAndReceiver([&] {
        while (!done) {
            for (const Received& r : net.Take(0))
                if (r.Type() == net::REQUEST_IMAGENAME) {
                    net::ImageNameMessage m;
                    m.name = "picture.bmp";
                    m.fileSize = 1;
                    Bytes reply = net::EncodeImageName(m);
                    net[0].session->Send(net::kServerPlayerId, r.from, 0, reply.data(),
                                         uint32_t(reply.size()));
                }
            net[1].delivery->DrainSession(dplay::DPRECEIVE_ALL, 0, {});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Bytes ask = net::EncodeBareMessage({net::REQUEST_IMAGENAME});
    EXPECT_TRUE(net[1].delivery->SendAndWait(net::kServerPlayerId, 0, ask.data(), uint32_t(ask.size()),
                                             net::IMAGENAME, true));
    done = true;
    hostAndReceiver.join();
}

TEST_F(PictureTransfer, WrittenFileOrFailureIsPostedToTheDialogs) {
    struct Case {
        bool writable;
        uint32_t downloadCommand;
        bool waitingCancelled;
        net::DownloadOutcome outcome;
    };
    const Case cases[] = {
        {true, win::IDOK, false, net::DownloadOutcome::Written},
        {false, win::IDCANCEL, true, net::DownloadOutcome::WriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writable);
        Net net({R, F});
        RegisteredWindow dialog(net::SessionWindowKind::DownloadImage);
        RegisteredWindow waiting(net::SessionWindowKind::WaitStart);
        // An install folder under a plain file cannot be made.
        const std::string blocker = folder.File("blocker");
        WriteBytes(blocker, {1});
        if (!c.writable) shell::SetInstallFolder(blocker + "/ostrel");
        // A picture of no bytes needs no block: the file is written at once.
        net.On(1, [&] {
            net::OnImageName(0);
            net::StartDownloadImageThread();
        });
        ASSERT_TRUE(Eventually([&] { return dialog.w.Got(c.downloadCommand); }));
        EXPECT_EQ(net::LastDownloadOutcome(), c.outcome);
        EXPECT_EQ(waiting.w.Got(win::IDCANCEL), c.waitingCancelled);
        if (c.writable) {
            EXPECT_TRUE(std::filesystem::exists(net::DownloadedPictureFile()));
            EXPECT_TRUE(ReadBytes(net::DownloadedPictureFile()).empty());
        }
        EXPECT_FALSE(std::filesystem::exists(net::DownloadedPictureFile() + ".part"));
        shell::SetInstallFolder(std::filesystem::path(blocker).parent_path().string());
    }
}

TEST(DownloadedPicture, IsTheTemporaryFileInsideTheInstallFolder) {
    TempInstallFolder folder;
    EXPECT_EQ(net::DownloadedPictureFile(), folder.File("gamedata.tmp"));
}

} // namespace
