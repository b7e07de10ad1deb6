// The chat codec against byte layouts written down from the protocol
// reference: a room's service-request TLV, a room message to the server, a
// chat invitation's rendezvous block; and what it refuses.
#include "native/tests/CodecTestSupport.h"

using namespace oscar;
using codectest::Hex;

TEST(CodecChat, RoomRefAndRoomMessageLayout)
{
    // exchange 4, string08 "4-0-ab", instance 0
    EXPECT_EQ(Hex("00 04 06 34 2D 30 2D 61 62 00 00"), chat::EncodeRoomRef({4, "4-0-ab", 0}));

    chat::ChannelMsgToHost message = chat::MakeRoomMessage(0x1122334455667788, chat::RoomText::FromUtf8("hi"), true);
    EXPECT_EQ(Hex("11 22 33 44 55 66 77 88  00 03"
                  "00 01 00 00  00 06 00 00"
                  "00 05 00 18  00 01 00 02 68 69  00 02 00 08 75 73 2D 61 73 63 69 69  00 03 00 02 65 6E"),
              chat::Encode(message));

    // Text that is not ASCII goes as UTF-16BE under "unicode-2-0" and comes back whole.
    chat::RoomText text = chat::RoomText::FromUtf8("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ("unicode-2-0", text.charset);
    EXPECT_EQ(Hex("00 E9 00 74 00 E9"), text.text);
    EXPECT_EQ("\xC3\xA9t\xC3\xA9", text.ToUtf8());
    chat::RoomText latin{"ISO-8859-1", "en", {0xE9}};
    EXPECT_EQ("\xC3\xA9", latin.ToUtf8());
}

TEST(CodecChat, InvitationBlockLayoutAndChecks)
{
    chat::ChatInvitation invitation;
    invitation.cookie = 0x0102030405060708;
    invitation.text = "go";
    invitation.room = {4, "4-0-ab", 0};
    const Bytes block = chat::EncodeChatInvitation(invitation);
    EXPECT_EQ(Hex("00 00  01 02 03 04 05 06 07 08  74 8F 24 20 62 87 11 D1 82 22 44 45 53 54 00 00"
                  "00 0A 00 02 00 01  00 0C 00 02 67 6F  00 0D 00 08 75 73 2D 61 73 63 69 69"
                  "00 0E 00 02 65 6E  27 11 00 0B 00 04 06 34 2D 30 2D 61 62 00 00"),
              block);
    chat::ChatInvitation decoded;
    ASSERT_TRUE(chat::DecodeChatInvitation(block, invitation.cookie, decoded));
    EXPECT_EQ(invitation.room, decoded.room);
    EXPECT_EQ("go", decoded.text);

    chat::ChatInvitation cancel;
    cancel.type = chat::rendezvous::kCancel;
    cancel.cookie = 9;
    cancel.cancelReason = chat::rendezvous::kReasonDeclined;
    ASSERT_TRUE(chat::DecodeChatInvitation(chat::EncodeChatInvitation(cancel), 9, decoded));
    EXPECT_EQ(chat::rendezvous::kCancel, decoded.type);
    EXPECT_EQ(1, decoded.cancelReason);

    // Refused: another cookie than the ICBM's, a cut block, a proposal
    // without its room or with a room TLV that runs short, another capability.
    EXPECT_FALSE(chat::DecodeChatInvitation(block, 0x99, decoded));
    EXPECT_FALSE(chat::DecodeChatInvitation(Bytes(block.begin(), block.begin() + 20), invitation.cookie, decoded));
    Bytes noRoom(block.begin(), block.end() - 15);
    EXPECT_FALSE(chat::DecodeChatInvitation(noRoom, invitation.cookie, decoded));
    Bytes shortRoom = block;
    shortRoom[shortRoom.size() - 9] = 0x40;   // the string08 claims 64 bytes
    EXPECT_FALSE(chat::DecodeChatInvitation(shortRoom, invitation.cookie, decoded));
    Bytes otherCap = block;
    otherCap[10] = 0x09;
    EXPECT_FALSE(chat::IsChatRendezvous(otherCap));
    EXPECT_FALSE(chat::DecodeChatInvitation(otherCap, invitation.cookie, decoded));
}
