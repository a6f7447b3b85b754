// Requests through the real Ravelport.dll against the simulated instrument: frames on the wire,
// replies into the caller's buffers, attempts, time-outs and broken replies.
#include <gtest/gtest.h>

#include <memory>

#include "RavelportTest.h"
#include "TestInstrument.h"

using ravelport_test::LinkPortFailure;
using ravelport_test::NameText;
using ravelport_test::Ravelport;
using tovik::testing::TestInstrument;

namespace {

using Bytes = std::vector<uint8_t>;

class RavelportInstrument : public ::testing::Test {
protected:
    // ASSERT_TRUE in a void helper only leaves the helper, so every caller wraps Start in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well; baud and flow are passed to ConnectOk
    // unchanged.
    void Start(const std::string& options, int baud = 19200, int flow = 0)
    {
        // The library is checked first, so no instrument is made when Ravelport cannot be used.
        ASSERT_TRUE(rp.Ok()) << "Ravelport.dll not loaded or not bound";
        inst = std::make_unique<TestInstrument>(options);
        ASSERT_TRUE(inst->Ok()) << inst->Error();
        // The link opens the COM port that the new instrument reports, so each Start needs a fresh
        // instrument.
        ASSERT_TRUE(rp.ConnectOk(inst->Com(), baud, flow));
    }
    // Disconnect runs before inst.reset(), so the link lets go of the port while the instrument
    // behind it still exists.
    void TearDown() override
    {
        rp.Disconnect();
        inst.reset();
    }
    // Gives the raw bytes of each request that the instrument logged after mark, in the order
    // Requests returns them.
    std::vector<Bytes> RequestsSince(size_t mark)
    {
        std::vector<Bytes> out;
        for (auto& l : inst->Requests(mark))
            out.push_back(l.bytes);
        return out;
    }

    // rp refers to the object that Ravelport::Get returns, the same call for every test.
    Ravelport& rp = Ravelport::Get();
    std::unique_ptr<TestInstrument> inst;
};

// ---- frames and replies ----------------------------------------------------------------------

TEST_F(RavelportInstrument, ReadsOneHoldingRegisterWithTheFrameOfTheExample)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x1234"));
    size_t m = inst->Mark();
    uint8_t data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Address 1, start 0, count 1, type 18: the frame reads one register (01 03, start 00 00,
    // quantity 00 01, CRC 84 0A).
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ((Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}), RequestsSince(m).at(0));
    // The reply holds address, function, byte count 02, the value big-endian (12 34) and the CRC.
    EXPECT_EQ((Bytes{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33}), inst->Replies(m).at(0).bytes);
    // The register lands in data low byte first, 34 12, and only two bytes are written: bytes 2
    // and 3 keep their 0xEE.
    EXPECT_EQ((Bytes{0x34, 0x12, 0xEE, 0xEE}), Bytes(data, data + 4));
}

TEST_F(RavelportInstrument, ThirtyTwoBitValuesTakeTwoRegistersHighHalfFirst)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x1234 --reg h:1=0x5678 --reg i:1=0xCAFE "
                                  "--reg i:2=0xBEEF --reg i:3=0x0102 --reg i:4=0x0304"));
    size_t m = inst->Mark();
    uint8_t data[10];
    std::fill(data, data + 10, 0xEE);
    // Type 19 with count 1 asks for two registers (quantity 00 02); h0 is the high half, so
    // 0x12345678 is stored as 78 56 34 12, and data[4] is left alone.
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 19, data));
    EXPECT_EQ((Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}), RequestsSince(m).at(0));
    EXPECT_EQ((Bytes{0x78, 0x56, 0x34, 0x12, 0xEE}), Bytes(data, data + 5));

    // Input registers, two 32-bit values (types 3 and 4 are 32-bit as well).
    std::fill(data, data + 10, 0xEE);
    // Start 1, count 2, type 3 reads i1 to i4: i1:i2 gives 0xCAFEBEEF and i3:i4 gives 0x01020304,
    // each stored low byte first.
    EXPECT_EQ(0, rp.ReadInputRegister(1, 1, 2, 3, data));
    EXPECT_EQ((Bytes{0xEF, 0xBE, 0xFE, 0xCA, 0x04, 0x03, 0x02, 0x01, 0xEE}), Bytes(data, data + 9));
    std::fill(data, data + 10, 0xEE);
    EXPECT_EQ(0, rp.ReadInputRegister(1, 1, 1, 4, data));
    EXPECT_EQ((Bytes{0xEF, 0xBE, 0xFE, 0xCA, 0xEE}), Bytes(data, data + 5));
    // Every other type is 16-bit.
    std::fill(data, data + 10, 0xEE);
    // Type 2 with count 2 gives two 16-bit values, 0xCAFE and 0xBEEF, each low byte first.
    EXPECT_EQ(0, rp.ReadInputRegister(1, 1, 2, 2, data));
    EXPECT_EQ((Bytes{0xFE, 0xCA, 0xEF, 0xBE, 0xEE}), Bytes(data, data + 5));
}

TEST_F(RavelportInstrument, WritesTwoSixteenBitValuesAndOneThirtyTwoBitValue)
{
    ASSERT_NO_FATAL_FAILURE(Start(""));
    size_t m = inst->Mark();
    uint8_t values[4] = {0x34, 0x12, 0x78, 0x56};
    // Function 0x10 with start 0, quantity 2 and byte count 4; the caller's little-endian pairs go
    // on the wire big-endian, 12 34 56 78.
    EXPECT_EQ(0, rp.WriteRegister(1, 0, 2, 18, values));
    EXPECT_EQ((Bytes{0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78, 0x88, 0x9B}),
              RequestsSince(m).at(0));
    // 4660 is 0x1234 and 22136 is 0x5678, read back from the instrument's holding registers.
    EXPECT_EQ("OK 4660", inst->Command("reg h 0"));
    EXPECT_EQ("OK 22136", inst->Command("reg h 1"));

    uint8_t wide[4] = {0x44, 0x33, 0x22, 0x11};  // 0x11223344
    // Type 19 writes one 32-bit value as two registers at 10 and 11, high half first.
    EXPECT_EQ(0, rp.WriteRegister(1, 10, 1, 19, wide));
    EXPECT_EQ("OK 4386", inst->Command("reg h 10"));   // 0x1122
    EXPECT_EQ("OK 13124", inst->Command("reg h 11"));  // 0x3344
}

TEST_F(RavelportInstrument, AnyFunctionSendsElevenBytesAndReturnsTheReplyFromItsFunctionCode)
{
    ASSERT_NO_FATAL_FAILURE(Start(""));
    // The fault makes the instrument answer function 0x41 with a reply whose size the check below
    // confirms as 20 bytes.
    ASSERT_TRUE(inst->Fault("long=20 func=0x41"));
    size_t m = inst->Mark();
    uint8_t data[256];
    std::fill(data, data + 256, 0xEE);
    // These seven bytes follow the address and function on the wire, so with the CRC the frame is
    // 1 + 1 + 7 + 2 = 11 bytes.
    const uint8_t request[7] = {0, 3, 0, 1, 0, 0, 5};
    std::copy(request, request + 7, data);
    // data carries the request in and the reply out.
    EXPECT_EQ(0, rp.AnyFunction(1, 0x41, 7, data));
    EXPECT_EQ((Bytes{0x01, 0x41, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x05, 0x03, 0x50}),
              RequestsSince(m).at(0));
    Bytes reply = inst->Replies(m).at(0).bytes;
    ASSERT_EQ(20u, reply.size());
    // 17 bytes: the reply without its address and CRC; nothing after them changes.
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.end() - 2), Bytes(data, data + 17));
    // data[17] is the first byte past the copied reply.
    EXPECT_EQ(0xEE, data[17]);
}

TEST_F(RavelportInstrument, DeviceNameFromReportSlaveId)
{
    ASSERT_NO_FATAL_FAILURE(Start("--slave-id ABC"));
    size_t m = inst->Mark();
    uint8_t name[256];
    std::fill(name, name + 256, 0xEE);
    // GetDevName sends function 0x11 with no payload: address, function and CRC, four bytes in
    // all.
    EXPECT_EQ(0, rp.GetDevName(1, name, 255));
    EXPECT_EQ((Bytes{0x01, 0x11, 0xC0, 0x2C}), RequestsSince(m).at(0));
    EXPECT_EQ("ABC", NameText(name));
    // A three-letter name leaves everything from name[4] on unwritten.
    EXPECT_EQ(0xEE, name[4]);

    // No name bytes: an empty name, and still success.
    ASSERT_EQ("OK", inst->Command("slaveid-hex").substr(0, 2));
    std::fill(name, name + 256, 0xEE);
    EXPECT_EQ(0, rp.GetDevName(1, name, 255));
    EXPECT_EQ(0, name[0]);

    // Cut to NameMax.
    ASSERT_EQ("OK", inst->Command("slaveid ABCDEFGHIJKLMNOPQRST").substr(0, 2));
    std::fill(name, name + 256, 0xEE);
    // With a limit of 10, only the first 10 of the 20 letters are kept, and nothing past name[10]
    // is written.
    EXPECT_EQ(0, rp.GetDevName(1, name, 10));
    EXPECT_EQ("ABCDEFGHIJ", NameText(name));
    EXPECT_EQ(0xEE, name[11]);

    // An exception reply (5 bytes) gives an empty name and success, as the name has no bytes.
    ASSERT_TRUE(inst->Fault("exception=1"));
    std::fill(name, name + 256, 0xEE);
    EXPECT_EQ(0, rp.GetDevName(1, name, 255));
    EXPECT_EQ(0, name[0]);
}

TEST_F(RavelportInstrument, ExceptionRepliesAreTooShortAndWrongAddressesAreAccepted)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x0102"));
    uint8_t data[8];
    std::fill(data, data + 8, 0xEE);
    // Each of the next three replies is an exception, one for each call below; each call makes one
    // attempt on a new link and gets 16.
    ASSERT_TRUE(inst->Fault("exception=2 times=3"));
    EXPECT_EQ(16, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    uint8_t value[2] = {0x02, 0x01};
    EXPECT_EQ(16, rp.WriteRegister(1, 0, 1, 18, value));
    // The failed read leaves the caller's buffer as it was.
    EXPECT_EQ(0xEE, data[0]);
    const uint8_t request[7] = {0, 3, 0, 1, 0, 0, 5};
    std::copy(request, request + 7, data);
    EXPECT_EQ(16, rp.AnyFunction(1, 0x41, 7, data));
    EXPECT_EQ(0, data[0]);

    // The next reply carries address 7 instead of 1, yet the read succeeds and fills data with
    // 0x0102, low byte first.
    ASSERT_TRUE(inst->Fault("addr=7 times=1"));
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(0x02, data[0]);
    EXPECT_EQ(0x01, data[1]);
}

// ---- attempts --------------------------------------------------------------------------------

TEST_F(RavelportInstrument, BadCrcEveryTimeUsesEveryAttemptAndFails)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x1234"));
    // With no times given, every reply has a bad CRC.
    ASSERT_TRUE(inst->Fault("badcrc"));
    uint8_t data[256];
    std::fill(data, data + 256, 0xEE);

    // A new link makes one attempt.
    size_t m = inst->Mark();
    // A bad CRC gives 2, and the instrument saw exactly one request.
    EXPECT_EQ(2, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(1u, inst->Requests(m).size());

    // From here on each call sends up to three requests.
    rp.Retries(3);
    m = inst->Mark();
    EXPECT_EQ(2, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(3u, inst->Requests(m).size());
    // A reply long enough but with a bad CRC is never taken as data.
    m = inst->Mark();
    // Function 3 with four payload bytes (still 0xEE) also gets three attempts and 2.
    EXPECT_EQ(2, rp.AnyFunction(1, 0x03, 4, data));
    EXPECT_EQ(3u, inst->Requests(m).size());
    // A failed write leaves the caller's buffer untouched.
    EXPECT_EQ(2, rp.WriteRegister(1, 0, 1, 18, data));
    EXPECT_EQ(0xEE, data[0]);
    EXPECT_EQ(0xEE, data[4]);
}

TEST_F(RavelportInstrument, RetriesAreClampedToOneAndTwentyFive)
{
    ASSERT_NO_FATAL_FAILURE(Start(""));
    ASSERT_TRUE(inst->Fault("badcrc"));
    uint8_t data[4];
    // Zero and negative counts both give a single attempt.
    for (int n : {0, -5}) {
        rp.Retries(n);
        size_t m = inst->Mark();
        EXPECT_EQ(2, rp.ReadInputRegister(1, 0, 1, 18, data));
        EXPECT_EQ(1u, inst->Requests(m).size()) << "Retries(" << n << ")";
    }
    // 100 is cut to 25 attempts.
    rp.Retries(100);
    size_t m = inst->Mark();
    EXPECT_EQ(2, rp.ReadInputRegister(1, 0, 1, 18, data));
    EXPECT_EQ(25u, inst->Requests(m).size());
}

TEST_F(RavelportInstrument, AGoodReplyOnALaterAttemptSucceeds)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg i:5=0x0A0B"));
    rp.Retries(3);
    // Two bad replies and then a good one: the third of three attempts succeeds.
    ASSERT_TRUE(inst->Fault("badcrc times=2"));
    size_t m = inst->Mark();
    uint8_t data[2] = {};
    EXPECT_EQ(0, rp.ReadInputRegister(1, 5, 1, 18, data));
    EXPECT_EQ(3u, inst->Requests(m).size());
    // i5 = 0x0A0B is stored 0B 0A.
    EXPECT_EQ(0x0B, data[0]);
    EXPECT_EQ(0x0A, data[1]);
}

// ---- time-outs -------------------------------------------------------------------------------

TEST_F(RavelportInstrument, AFirstByteAt990MsStillArrivesWhole)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x1234"));
    // The reply starts 990 ms after the request; the read still succeeds, so the wait for a first
    // byte is longer than that.
    ASSERT_TRUE(inst->Fault("delay=990"));
    uint8_t data[2] = {};
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(0x34, data[0]);
    EXPECT_EQ(0x12, data[1]);
}

TEST_F(RavelportInstrument, APauseInsideAReplyEndsItAndItsRestSpoilsTheNextReply)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x1234"));
    // Once only, the reply stops for 100 ms after its fourth byte.
    ASSERT_TRUE(inst->Fault("pause=100 at=4 times=1"));
    uint8_t data[2] = {0xEE, 0xEE};
    size_t m = inst->Mark();
    // Four bytes, then silence: a reply that fails its CRC.
    EXPECT_EQ(2, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    // The three bytes after the pause come before the next reply.
    EXPECT_EQ(2, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    // The second failed read leaves data unwritten too; each failed read sent one request.
    EXPECT_EQ(0xEE, data[0]);
    EXPECT_EQ(2u, inst->Requests(m).size());
    // Only now is the line clear, and the read gets the register.
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(0x34, data[0]);
}

TEST_F(RavelportInstrument, ASilentDeviceGivesSixteenAndAnEmptyName)
{
    ASSERT_NO_FATAL_FAILURE(Start(""));
    // silent: no reply at all. This gives 16, the same code as an exception reply.
    ASSERT_TRUE(inst->Fault("silent"));
    uint8_t data[256];
    std::fill(data, data + 256, 0xEE);
    EXPECT_EQ(16, rp.ReadInputRegister(1, 0, 1, 18, data));
    EXPECT_EQ(16, rp.AnyFunction(1, 0x41, 7, data));
    // data[8] lies past the seven request bytes and stays 0xEE.
    EXPECT_EQ(0xEE, data[8]);
    EXPECT_EQ(16, rp.GetDevName(1, data, 255));
    // GetDevName on a silent device still writes an empty name, even though it fails.
    EXPECT_EQ(0, data[0]);
}

TEST_F(RavelportInstrument, ConnectMapsUnknownSpeedsTo19200)
{
    // 38400 and 300 reach the instrument as 19200, while 2400 is kept, as the speed the instrument
    // measures shows.
    for (int baud : {38400, 300, 2400}) {
        ASSERT_NO_FATAL_FAILURE(Start("", baud));
        EXPECT_EQ(baud == 2400 ? 2400 : 19200, inst->Speed()) << baud;
        // Each pass tears down by hand, so the next Start opens a new instrument and link.
        rp.Disconnect();
        inst.reset();
    }
}

// ---- broken lines and replies ----------------------------------------------------------------

TEST_F(RavelportInstrument, AStaleByteSpoilsTheNextReplyInsteadOfPassingAsData)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x1234"));
    // The stale byte comes 500 ms after the first reply, and the next reply right behind it: the
    // instrument keeps the order of what it sends, whether the next request comes before the stale
    // byte (as it does at once) or after it (a stalled test).
    ASSERT_TRUE(inst->Fault("stale after=500 byte=0x01 times=1"));
    uint8_t data[256];
    std::fill(data, data + 256, 0xEE);
    // The first reply comes before the stale byte and reads cleanly.
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    std::fill(data, data + 256, 0xEE);
    // 01 + the 7-byte reply: long enough for a register read, but its CRC is wrong.
    EXPECT_EQ(2, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(0xEE, data[0]);
    // Once the spoiled reply is used up, the next read succeeds.
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
}

TEST_F(RavelportInstrument, AReplyLongerThan255BytesFailsAndIsDrained)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x1234"));
    // Once only, the reply is 300 bytes long, past the 255 that the check names.
    ASSERT_TRUE(inst->Fault("long=300 times=1"));
    uint8_t data[512];
    std::fill(data, data + 512, 0xEE);
    EXPECT_EQ(2, rp.AnyFunction(1, 0x41, 7, data));
    // Neither the start of data nor data[255] is written by the failed call.
    EXPECT_EQ(0xEE, data[0]);
    EXPECT_EQ(0xEE, data[255]);
    // Nothing of the long reply is left to spoil the next one.
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(0x34, data[0]);
}

TEST_F(RavelportInstrument, ALineThatNeverFallsSilentDoesNotHoldTheCaller)
{
    ASSERT_NO_FATAL_FAILURE(Start("--reg h:0=0x1234"));
    // noise keeps bytes coming on the line, so a reply never ends in silence.
    ASSERT_TRUE(inst->Fault("noise"));
    uint8_t data[256];
    std::fill(data, data + 256, 0xEE);
    rp.Retries(2);
    size_t m = inst->Mark();
    // Only failure is checked, not which code it gives, and the buffer stays unwritten.
    EXPECT_NE(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(0xEE, data[0]);
    EXPECT_GE(inst->Requests(m).size(), 1u);
    // ClearFaults stops the noise before the link is tried again.
    inst->ClearFaults();
    // Once the noise ends the link works again (its leftovers may cost one attempt).
    rp.Retries(3);
    EXPECT_EQ(0, rp.ReadHoldingRegister(1, 0, 1, 18, data));
    EXPECT_EQ(0x34, data[0]);
}

TEST_F(RavelportInstrument, AHangUpFailsTheRequestWithThePortMessage)
{
    ASSERT_NO_FATAL_FAILURE(Start(""));
    // The instrument drops its end of the port.
    ASSERT_TRUE(inst->Fault("hangup"));
    uint8_t data[8];
    std::fill(data, data + 8, 0xEE);
    int r = rp.ReadHoldingRegister(1, 0, 1, 18, data);
    if (r != LinkPortFailure) {
        // The hang-up may be seen only by the next request.
        r = rp.ReadHoldingRegister(1, 0, 1, 18, data);
    }
    // Whichever request sees it, the hang-up gives LinkPortFailure, and LastMessage then carries
    // the port's failure text.
    ASSERT_EQ(LinkPortFailure, r);
    std::string msg = rp.LastMessage();
    EXPECT_NE(std::string::npos, msg.find(" function failed (win error code: ")) << msg;
    EXPECT_EQ(0xEE, data[0]);
    // After the hang-up, the low byte of Disconnect's result and the value of Test are compared
    // with fixed values.
    EXPECT_EQ(1, rp.Disconnect() & 0xFF);
    EXPECT_EQ(56, rp.Test());
}

}  // namespace
