// The port component against a real pseudo-terminal port under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "SerialTestSupport.h"

namespace {

// A port on a fresh pty, with no watcher unless a test asks for one.
struct PortOnPty {
    // The pseudo-terminal whose name the port opens; tests drive its far end through Send, Receive
    // and SetLines.
    TestPty pty;
    // QueuesApplied, LineApplied and TimeoutsApplied count how often each settings group reached
    // the device; ResetCounts zeroes them.
    CountingPort port;
    PortOnPty()
    {
        port.SetPort(pty.PortName());
        port.SetEvents({});
    }
};

// The search starts again one past each hit, so overlapping matches count: "aa" appears twice in
// "aaa".
int ShimCount(const std::string& log, const std::string& what)
{
    int n = 0;
    for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1))
        ++n;
    return n;
}

}  // namespace

TEST(SerialPortDevice, MissingPortRaisesCodeOneAndStaysClosed)
{
    TSerialPort port;
    port.SetPort("COM197");
    bool before = false;
    // The hook shows that OnBeforeOpen still fires when the open then fails.
    port.OnBeforeOpen = [&](TComponent*) { before = true; };
    try {
        port.OpenPort();
        FAIL() << "opened a missing port";
    } catch (const ESerialPort& e) {
        // Port code 1 is the open failure; the system code 2, ERROR_FILE_NOT_FOUND, also ends the
        // message.
        EXPECT_EQ(e.PortErrorCode(), 1);
        EXPECT_EQ(e.SystemErrorCode(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(e.Message(), "Unable to open com port (win error code: 2)");
    }
    EXPECT_TRUE(before);
    // The failed open leaves no handle, no thread and no notify window.
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.DeviceHandle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(port.ThreadActive());
    EXPECT_EQ(port.NotifyWindow(), nullptr);
    // SetConnected(true) on the missing port throws too and leaves it closed.
    EXPECT_THROW(port.SetConnected(true), ESerialPort);
    EXPECT_FALSE(port.Connected());
}

TEST(SerialPortDevice, APortHeldByAnotherHandleCannotBeOpened)
{
    PortOnPty p;
    p.port.OpenPort();
    TSerialPort second;
    second.SetPort(p.pty.PortName());
    second.SetEvents({});
    bool refused = false;
    try {
        second.OpenPort();
    } catch (const ESerialPort& e) {
        refused = true;
        EXPECT_EQ(e.PortErrorCode(), 1);
        // When the second open is refused, a system error code is recorded, not -1.
        EXPECT_NE(e.SystemErrorCode(), -1);
    }
    if (!refused) {
        // Wine lets a character device be opened twice whatever the share mode asks.
        second.ClosePort();
        GTEST_SKIP() << "the platform does not refuse a second open of this device";
    }
    EXPECT_FALSE(second.Connected());
    EXPECT_TRUE(p.port.Connected());
    p.port.ClosePort();
    // Once the first handle is closed, the second port can open the device.
    second.OpenPort();  // free again
    EXPECT_TRUE(second.Connected());
}

TEST(SerialPortDevice, OpeningAppliesEachGroupOnceWithTheDefaults)
{
    PortOnPty p;
    p.port.OpenPort();
    EXPECT_TRUE(p.port.Connected());
    EXPECT_NE(p.port.DeviceHandle(), INVALID_HANDLE_VALUE);
    // One open sends each group once.
    EXPECT_EQ(p.port.QueuesApplied, 1);
    EXPECT_EQ(p.port.LineApplied, 1);
    EXPECT_EQ(p.port.TimeoutsApplied, 1);

    DCB d;
    // GetCommState needs DCBlength set to the size of the structure.
    std::memset(&d, 0, sizeof d);
    d.DCBlength = sizeof d;
    ASSERT_TRUE(GetCommState(p.port.DeviceHandle(), &d));
    // The defaults are 9600 baud, 8 data bits, no parity and one stop bit.
    EXPECT_EQ(d.BaudRate, 9600u);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, NOPARITY);
    EXPECT_EQ(d.StopBits, ONESTOPBIT);
    COMMTIMEOUTS t;
    ASSERT_TRUE(GetCommTimeouts(p.port.DeviceHandle(), &t));
    // By the Win32 rules, an interval of MAXDWORD with both read totals at zero makes a read
    // return at once with whatever is queued.
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    // A write may take 100 ms per byte plus 1000 ms: an 8-byte block gets 1800 ms.
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);
}

TEST(SerialPortDevice, ClosedPortStoresAndOpenPortAppliesAtOnce)
{
    PortOnPty p;
    p.port.SetBaudRate(br19200);
    p.port.SetStopBits(sbTwoStopBits);  // (a pty keeps no parity)
    p.port.Timeouts()->SetReadTotalConstant(7);
    p.port.Timeouts()->SetWriteTotalConstant(3000);
    p.port.Buffer()->SetInputSize(2048);
    // Settings made while closed are only stored; the counters are zeroed so that only the open's
    // sends are counted.
    p.port.ResetCounts();
    p.port.OpenPort();
    // Four settings changed while closed, yet the open still sends each group once.
    EXPECT_EQ(p.port.QueuesApplied, 1);
    EXPECT_EQ(p.port.LineApplied, 1);
    EXPECT_EQ(p.port.TimeoutsApplied, 1);
    HANDLE h = p.port.DeviceHandle();
    DCB d;
    d.DCBlength = sizeof d;
    ASSERT_TRUE(GetCommState(h, &d));
    EXPECT_EQ(d.BaudRate, 19200u);
    EXPECT_EQ(d.StopBits, TWOSTOPBITS);
    COMMTIMEOUTS t;
    ASSERT_TRUE(GetCommTimeouts(h, &t));
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 7u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 3000u);

    p.port.ResetCounts();
    p.port.SetBaudRate(br38400);
    // On an open port, a change is sent to the device at once.
    EXPECT_EQ(p.port.LineApplied, 1);
    ASSERT_TRUE(GetCommState(h, &d));
    EXPECT_EQ(d.BaudRate, 38400u);
    // Setting a value equal to the current one sends nothing.
    p.port.SetBaudRate(br38400);  // equal: nothing
    p.port.Timeouts()->SetReadTotalConstant(7);
    EXPECT_EQ(p.port.LineApplied, 1);
    EXPECT_EQ(p.port.TimeoutsApplied, 0);
    // Changing one time-out resends the whole time-out group, but not the queues.
    p.port.Timeouts()->SetReadTotalMultiplier(2);
    ASSERT_TRUE(GetCommTimeouts(h, &t));
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 2u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 3000u);  // the whole group went again
    EXPECT_EQ(p.port.TimeoutsApplied, 1);
    EXPECT_EQ(p.port.QueuesApplied, 0);
    EXPECT_EQ(p.port.LineApplied, 1);
}

TEST(SerialPortDevice, WrittenBlockReachesTheOtherEnd)
{
    PortOnPty p;
    p.port.OpenPort();
    const char frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, char(0xC4), 0x0B};
    // WriteBlock returns the count written, and the far end receives all eight bytes.
    EXPECT_EQ(p.port.WriteBlock(frame, 8), 8);
    EXPECT_EQ(p.pty.Receive(8), std::string(frame, 8));
    // A zero-length write returns 0.
    EXPECT_EQ(p.port.WriteBlock(frame, 0), 0);
}

TEST(SerialPortDevice, ReadBlockReturnsAtOnceWithWhatIsThere)
{
    PortOnPty p;
    p.port.OpenPort();
    char buf[16];
    // With the default time-outs, a read on an empty line returns 0 at once.
    EXPECT_EQ(p.port.ReadBlock(buf, 1), 0);
    EXPECT_EQ(p.port.BytesAvailable(), 0);

    p.pty.Send("hello");
    // The pty delivers bytes asynchronously, so the test waits until all five are queued.
    ASSERT_TRUE(PumpUntil([&] { return p.port.BytesAvailable() == 5; }));
    EXPECT_EQ(p.port.ReadBlock(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "hel");
    // Asking for 16 gives only the two bytes left.
    EXPECT_EQ(p.port.ReadBlock(buf, 16), 2);
    EXPECT_EQ(std::string(buf, 2), "lo");
    EXPECT_EQ(p.port.ReadBlock(buf, 16), 0);
}

// Time-outs that end the read at once with what is queued or else after 200 ms: with nothing on the
// line the read ends with nothing, however the platform keeps it (Wine holds it pending until a
// byte comes, and the port cancels it past its time-outs). A read still held after 30 s is ended by
// closing the port, so the test cannot hang.
TEST(SerialPortDevice, AReadWithATotalTimeOutEndsWhenNothingComes)
{
    PortOnPty p;
    p.port.Timeouts()->SetReadTotalMultiplier(-1);
    p.port.Timeouts()->SetReadTotalConstant(200);
    p.port.OpenPort();
    // -100 means the reader set nothing; a caught ESerialPort is stored as its port code made
    // negative.
    std::atomic<int> outcome{-100};
    // A manual-reset event that the reader signals when it finishes, so the main thread can wait
    // with a bound.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread reader([&] {
        char buf[4];
        try {
            outcome = p.port.ReadBlock(buf, 4);
        } catch (const ESerialPort& e) {
            outcome = -e.PortErrorCode();
        }
        SetEvent(done);
    });
    bool ended = WaitForSingleObject(done, 30000) == WAIT_OBJECT_0;
    // Closing the port ends a read that is still held, so join does not block.
    if (!ended) p.port.ClosePort();
    reader.join();
    CloseHandle(done);
    ASSERT_TRUE(ended) << "the read was still waiting 30 s after its 200 ms time-out";
    EXPECT_EQ(outcome, 0);

    // After the time-out, the port still receives.
    p.pty.Send("hi");
    ASSERT_TRUE(PumpUntil([&] { return p.port.BytesAvailable() == 2; }));
    char buf[4];
    EXPECT_EQ(p.port.ReadBlock(buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "hi");
}

TEST(SerialPortDevice, BadTransferArgumentsAreRefused)
{
    PortOnPty p;
    p.port.OpenPort();
    char buf[4] = {};
    try {
        p.port.WriteBlock(buf, -1);
        FAIL();
    } catch (const ESerialPort& e) {
        // A negative length is refused with code 2 and ERROR_INVALID_PARAMETER; a null read buffer
        // gets code 3; the port stays open.
        EXPECT_EQ(e.PortErrorCode(), 2);
        EXPECT_EQ(e.SystemErrorCode(), ERROR_INVALID_PARAMETER);
    }
    try {
        p.port.ReadBlock(nullptr, 4);
        FAIL();
    } catch (const ESerialPort& e) {
        EXPECT_EQ(e.PortErrorCode(), 3);
    }
    EXPECT_TRUE(p.port.Connected());
}

TEST(SerialPortDevice, TransfersOnAClosedPortFailWithTheirCodes)
{
    TSerialPort port;
    char buf[4] = {};
    try {
        port.WriteBlock(buf, 4);
        FAIL();
    } catch (const ESerialPort& e) {
        // On a port never opened, the codes name the call: 2 for write (with
        // ERROR_INVALID_HANDLE), 3 for read and 10 for BytesAvailable.
        EXPECT_EQ(e.PortErrorCode(), 2);
        EXPECT_EQ(e.SystemErrorCode(), ERROR_INVALID_HANDLE);
    }
    try {
        port.ReadBlock(buf, 4);
        FAIL();
    } catch (const ESerialPort& e) {
        EXPECT_EQ(e.PortErrorCode(), 3);
    }
    try {
        port.BytesAvailable();
        FAIL();
    } catch (const ESerialPort& e) {
        EXPECT_EQ(e.PortErrorCode(), 10);
    }
}

TEST(SerialPortDevice, PurgingOutputKeepsReceivedInput)
{
    PortOnPty p;
    p.port.OpenPort();
    p.pty.Send("abc");
    ASSERT_TRUE(PumpUntil([&] { return p.port.BytesAvailable() == 3; }));
    // The first flag selects the input queue: only PurgeQueues(true, false) drops the three
    // received bytes.
    p.port.PurgeQueues(false, true);
    EXPECT_EQ(p.port.BytesAvailable(), 3);
    p.port.PurgeQueues(false, false);
    EXPECT_EQ(p.port.BytesAvailable(), 3);
    p.port.PurgeQueues(true, false);
    EXPECT_EQ(p.port.BytesAvailable(), 0);
}

TEST(SerialPortDevice, RtsSwitchesShowInTheShimLog)
{
    PortOnPty p;
    p.port.OpenPort();
    // Only the log lines written after this snapshot are counted.
    const std::string before = p.pty.ShimLog();
    p.port.SetRTSLine(true);
    // Lines shows the RTS state as the pty sees it.
    EXPECT_TRUE(p.pty.Lines() & TestPty::LineRTS);
    p.port.SetRTSLine(false);
    EXPECT_FALSE(p.pty.Lines() & TestPty::LineRTS);
    const std::string log = p.pty.ShimLog().substr(before.size());
    // Each switch is logged exactly once, with the raise before the drop.
    EXPECT_EQ(ShimCount(log, " RTS 1\n"), 1) << log;
    EXPECT_EQ(ShimCount(log, " RTS 0\n"), 1) << log;
    EXPECT_LT(log.find(" RTS 1\n"), log.find(" RTS 0\n"));
}

TEST(SerialPortDevice, ModemSignalsFollowTheLinesOfTheOtherEnd)
{
    PortOnPty p;
    // The lines are set at the far end before the open; CD shows as ssRLSD and RI as ssRing.
    p.pty.SetLines(TestPty::LineCTS | TestPty::LineCD);
    p.port.OpenPort();
    EXPECT_EQ(p.port.ModemSignals(), (TSerialSignals{ssCTS, ssRLSD}));
    // A change after the open shows in the next ModemSignals call.
    p.pty.SetLines(TestPty::LineDSR | TestPty::LineRI);
    EXPECT_EQ(p.port.ModemSignals(), (TSerialSignals{ssDSR, ssRing}));
}

TEST(SerialPortDevice, OpenAndCloseTwiceDoNothingMore)
{
    PortOnPty p;
    int opens = 0, closes = 0, beforeOpens = 0, beforeCloses = 0;
    p.port.OnBeforeOpen = [&](TComponent*) { ++beforeOpens; };
    p.port.OnAfterOpen = [&](TComponent*) { ++opens; };
    p.port.OnBeforeClose = [&](TComponent*) { ++beforeCloses; };
    p.port.OnAfterClose = [&](TComponent*) { ++closes; };
    // Closing a port that is not open fires no close events.
    p.port.ClosePort();
    EXPECT_EQ(beforeCloses + closes, 0);
    p.port.OpenPort();
    HANDLE h = p.port.DeviceHandle();
    // Opening again, or SetConnected(true), keeps the handle and fires nothing more.
    p.port.OpenPort();
    p.port.SetConnected(true);
    EXPECT_EQ(p.port.DeviceHandle(), h);
    EXPECT_EQ(beforeOpens, 1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(p.port.LineApplied, 1);
    p.port.ClosePort();
    // A second close and SetConnected(false) fire nothing more.
    p.port.ClosePort();
    p.port.SetConnected(false);
    EXPECT_EQ(beforeCloses, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(p.port.Connected());
    EXPECT_EQ(p.port.DeviceHandle(), INVALID_HANDLE_VALUE);
}

TEST(SerialPortDevice, ARefusedSettingFailsTheOpenAndLeavesNothingBehind)
{
    PortOnPty p;
    // Events and window sync are asked for, so the checks below also cover the watcher thread and
    // the notify window after the failed open.
    p.port.SetEvents(AllSerialEvents);
    p.port.SetSyncMethod(smWindowSync);
    p.port.SetStopBits(static_cast<TStopBits>(7));  // unchecked: the device refuses it
    try {
        p.port.OpenPort();
        FAIL() << "open succeeded";
    } catch (const ESerialPort& e) {
        // The refused line settings give port code 7 along with a system code.
        EXPECT_EQ(e.PortErrorCode(), 7);
        EXPECT_NE(e.SystemErrorCode(), -1);
    }
    EXPECT_FALSE(p.port.Connected());
    EXPECT_EQ(p.port.DeviceHandle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(p.port.ThreadActive());
    EXPECT_EQ(p.port.NotifyWindow(), nullptr);
    // The device was let go: another port can have it.
    TSerialPort other;
    other.SetPort(p.pty.PortName());
    other.SetEvents({});
    // A new port can open the device, so the failed open released its handle.
    EXPECT_NO_THROW(other.OpenPort());
}

TEST(SerialPortDevice, ClosingAbortsAReadInFlight)
{
    PortOnPty p;
    p.port.Timeouts()->SetReadInterval(0);  // no time-out at all: waits for 10 bytes
    p.port.OpenPort();
    std::atomic<int> outcome{-100};
    std::thread reader([&] {
        char buf[10];
        try {
            outcome = p.port.ReadBlock(buf, 10);
        } catch (const ESerialPort& e) {
            outcome = -e.PortErrorCode();
        }
    });
    Sleep(200);  // let the read start; the outcome does not depend on it
    p.port.ClosePort();
    reader.join();
    // Closing may fail the read with code 3 or end it with a short count; both are accepted.
    EXPECT_TRUE(outcome == -3 || (outcome >= 0 && outcome < 10)) << outcome;
    EXPECT_FALSE(p.port.Connected());
}
