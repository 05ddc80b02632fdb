// Fuzz target: the sockets providers' frame and datagram decoders. Whatever a peer sends is either
// refused or decodes to a frame that stays within the input and encodes back to a frame that
// decodes to the same encoding.
#include <cstdlib>

#include "platform/dplay/wire.h"
#include "platform/win/byte_order.h"
#include "tests/pictures_formats/fuzz/fuzz_target.h"

namespace {

using namespace dplay;

// Feeds each input to both the frame decoder and the datagram decoder, and aborts when an accepted
// result breaks a rule, which the fuzzer records as a crash. A refusal is a normal outcome and
// ends that half of the run. Accepted frames are also encoded and decoded again, while datagrams
// are only checked against their size limits. The seeds give the fuzzer one valid input of each
// kind to mutate.
void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckFields(const wire::Frame& f, size_t inputSize) {
    Check(f.data.size() <= inputSize);
    Check(f.name.size() <= wire::kMaxNameBytes);
    Check(f.desc.sessionName.size() <= wire::kMaxNameBytes);
    Check(f.machines.size() <= wire::kMaxMachines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);
    if (std::optional<wire::Frame> f = wire::DecodeFrame(input)) {
        ++FuzzAccepted();
        CheckFields(*f, size);
        std::vector<uint8_t> again = wire::EncodeFrame(*f);
        // The four-byte prefix counts the body without itself, and a body has at least its type
        // byte: a one-byte body makes 5 bytes with prefix 1.
        Check(again.size() >= 5 && le::Get32(again.data()) == again.size() - 4);
        std::optional<wire::Frame> g = wire::DecodeFrame({again.data() + 4, again.size() - 4});
        // Compares the two encodings, not the encoding with the input, so the check does not
        // demand that the input was already in the encoder's form.
        Check(g && g->type == f->type && wire::EncodeFrame(*g) == again);
    }
    if (std::optional<wire::Frame> f = wire::DecodeDatagram(input)) {
        ++FuzzAccepted();
        CheckFields(*f, size);
        // Each of these lines reads as "if it is this type, then this size rule holds"; other
        // types pass.
        Check(f->type != wire::kQuery || size == wire::kQueryBytes);
        Check(f->type != wire::kAnswer || size <= wire::kMaxAnswerBytes);
        Check(f->type != wire::kData || f->data.size() <= wire::kMaxDatagramPayload);
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    SessionDesc2 d;
    d.sessionName = "Table";
    d.maxPlayers = 8;
    d.guidInstance = Guid::Random();
    d.guidApplication = Guid::Random();
    std::vector<std::vector<uint8_t>> frames = {
        wire::Join(d.guidInstance, 3, 4000, 4001, 0x0123456789ABCDEFull),
        wire::JoinReply(DP_OK, 2, 77, 9, d),
        wire::Machines({{1, 0, 10, 11, 5}, {2, 0x7F000001, 12, 13, 6}}),
        wire::Player(true, 5, 2, "Pat", {1, 2, 3}),
        wire::Synced(),
        wire::CreatePlayer(8, 0, "Pat", std::vector<uint8_t>{4, 5}),
        wire::CreateReply(8, DP_OK, 5),
        wire::DestroyPlayer(5),
        wire::PlayerData(5, std::vector<uint8_t>(16, 1)),
        wire::SessionDescFrame(d),
        wire::Send(5, 0, 1, std::vector<uint8_t>{9, 9}),
        wire::Deliver(5, 6, std::vector<uint8_t>{9}),
        wire::Leave(),
        wire::Ping(),
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::vector<uint8_t>& f : frames)
        seeds.emplace_back(f.begin() + 4, f.end()); // the decoder takes the body
    // Datagrams carry no length prefix, so these go in whole.
    seeds.push_back(wire::Query(5, d.guidApplication));
    seeds.push_back(wire::Answer(5, 10, 11, d));
    seeds.push_back(wire::Data(7, 2, 3, std::vector<uint8_t>{1, 2, 3}));
    return seeds;
}
