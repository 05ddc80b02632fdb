// The type numbers of the game's network messages and the word that opens every message.
#pragma once
#include <cstdint>
#include <string>

namespace net {

enum NetMessageType : uint16_t {
    INVALID = 0,
    REQUEST_IMAGENAME = 1,
    REQUEST_NETOPTIONS = 2,
    REQUEST_GAMEDATA = 3,
    IMAGENAME = 4,
    NETOPTIONS = 5,
    GAMEDATA = 6,
    CHATMESSAGE = 7,
    BEGINGAME = 8,
    IMAGEBLOCK = 9,
    REQUESTIMAGEBLOCK = 10,
    FINISHEDRECEIVINGIMAGE = 11,
    FINISHEDSENDINGIMAGE = 12,
    FINISHEDSENDINGIMAGE_ACK = 13,
    FINISHEDRECEIVINGIMAGE_ACK = 14,
    REQUESTSYNC = 15,
    SYNCDATA = 16,
    FINISHEDSYNC = 17,
    MOVEPIECE = 18,
    MOVESELECTED = 19,
    DROPPIECE = 20,
    DROPSELECTED = 21,
    REQUESTPICKUP = 22,
    PICKUPPIECE = 23,
    REQUESTROTATE = 24,
    REQUESTROTATE_ACK = 25,
    ROTATEPIECE = 26,
    REQUESTSELECTION = 27,
    SELECTPIECES = 28,
    UNSELECTPIECES = 29,
    ARRANGEPIECES = 30,
    SOLVESELECTED = 31,
    GUARANTEEDACK = 32,
    INTOSORTINGBOX = 33,
    OUTOFSORTINGBOX = 34,
    CONNECTINBOX = 35,
    ROTATEINBOX = 36,
    NEWHOST = 37,
    KICKPLAYER = 38,
    SOLVEINBOX = 39,
    LAST = 40,
};

// MessageWord: bits 0-15 the type, bits 16-31 the delivery sequence number (0 = untracked).
using MessageWord = uint32_t;

constexpr uint16_t MessageTypeOf(MessageWord w) {
    return uint16_t(w & 0xFFFF);
}
constexpr uint16_t MessageSequenceOf(MessageWord w) {
    return uint16_t(w >> 16);
}
constexpr MessageWord MakeMessageWord(uint16_t type, uint16_t sequence = 0) {
    return MessageWord(type) | (MessageWord(sequence) << 16);
}

// The trace log's name of a type; "UNKNOWN MESSAGE" outside 0-37 and 40.
void MessageTypeName(uint32_t type, std::string& out);
std::string MessageTypeName(uint32_t type);

// The types that travel as a bare four-byte message.
bool IsBareMessageType(uint32_t type);

} // namespace net
