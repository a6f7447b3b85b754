// The master base: it connects with its transport's channel and goes with it, sends its
// settings on connection, hands replies to the clients of their request id, and is handed the
// channel id under its lock.
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "SrvTestSupport.h"
#include "TestInstrument.h"

using namespace srvtest;
using tovik::testing::TestInstrument;

namespace {

// Each test gets a new owner component, with the transport T and master M created under it and
// held as raw pointers. A test that deletes one of them itself sets that pointer to null.
class MasterTest : public SrvTest {
protected:
    void SetUp() override
    {
        // The base SetUp resets this process's record at the server, so the log read later holds
        // only this test's calls.
        SrvTest::SetUp();
        Owner = std::make_unique<TComponent>(nullptr);
        T = new TTestTransport(Owner.get());
        M = new TTestMaster(Owner.get());
    }
    // Open starts a simulated instrument, points the transport at its COM port, opens the channel,
    // and pumps messages until the transport reports the channel live. A failed ASSERT here
    // returns only from Open, not from the test.
    void Open()
    {
        Inst = std::make_unique<TestInstrument>();
        ASSERT_TRUE(Inst->Ok()) << Inst->Error();
        T->Port = Inst->PortName();
        T->SetLiveChannel(true);
        ASSERT_TRUE(PumpUntil([&] { return T->LiveChannel(); }));
    }
    std::unique_ptr<TestInstrument> Inst;
    std::unique_ptr<TComponent> Owner;
    TTestTransport* T = nullptr;
    TTestMaster* M = nullptr;
};

TEST_F(MasterTest, AttachedToAnOpenChannelConnectsSendsSettingsAndGetsReplies)
{
    Open();
    M->Address = 7;
    // The channel is already live, so attaching alone must connect the master: the proxy is set
    // and the transport's channel id is copied, with no further call.
    M->SetTransport(T);
    ASSERT_NE(M->Proxy(), nullptr);
    EXPECT_EQ(M->ChannelID(), T->ChannelID());
    std::string id = std::to_string(T->ChannelID());
    std::vector<std::string> calls = Calls('M');
    // The first two master calls are skipped. The next three must come in this order: registration
    // with this process id, the array from TTestMaster::ApplySettings with Address 7 in its second
    // slot, then the channel id.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.begin() + 5),
              (std::vector<std::string>{"RegisterClient " + Pid(),
                                        "SetSettings [i4 0, i4 7, i4 0, i4 0, i4 1, bool true, bool false]",
                                        "SetChannel " + id}));
    // The server is told, for this process, to make its replies carry result 5, which
    // DoServerExchange then stores as LastResult.
    ASSERT_EQ(Srv("fault <pid> result 5"), "OK");
    M->Query(12);
    ASSERT_TRUE(PumpUntil([&] { return !M->Replies.empty(); }));
    // Query sends {4, qid, 0, 0, 18, 1}, so element 1 of the reply echoes qid 12.
    std::vector<OleVariant> reply = M->Replies[0].Elements();
    ASSERT_EQ(reply.size(), 6u);
    EXPECT_EQ(reply[1].AsInteger(), 12);
    EXPECT_EQ(M->LastResult(), 5);
}

TEST_F(MasterTest, ReadsRegistersThroughTheChannel)
{
    Inst = std::make_unique<TestInstrument>("--reg i:4=321");
    ASSERT_TRUE(Inst->Ok()) << Inst->Error();
    T->Port = Inst->PortName();
    T->AnswerDelay = 10000;  // one attempt: a stall of the instrument must not pass for no answer
    // Here the master is attached before the channel opens, so its proxy appears only after
    // SetLiveChannel, and the test waits for it.
    M->SetTransport(T);
    T->SetLiveChannel(true);
    ASSERT_TRUE(PumpUntil([&] { return M->Proxy() != nullptr; }));
    // The request is built by hand to ask with qid 1000. The reply then holds qid 1000, 1, 4, the
    // register value 321 set by --reg i:4=321, and result 0.
    M->Proxy()->SendQuery(OleVariant::Array({4, 1000, 0, 4, 18, 1}));
    ASSERT_TRUE(PumpUntil([&] { return !M->Replies.empty(); }));
    std::vector<OleVariant> reply = M->Replies[0].Elements();
    EXPECT_EQ(reply[1].AsInteger(), 1000);
    EXPECT_EQ(reply[2].AsInteger(), 1);
    EXPECT_EQ(reply[3].AsInteger(), 4);
    EXPECT_EQ(reply[4].AsInteger(), 321);
    EXPECT_EQ(reply[5].AsInteger(), 0);
}

TEST_F(MasterTest, SameIdOrNoProxyMakeNoServerCall)
{
    M->SetChannelID(-1);  // its id already
    T->SetChannelID(-1);
    M->SetTransport(T);
    EXPECT_EQ(M->Proxy(), nullptr);
    EXPECT_TRUE(Log().empty());
}

// A transport whose server is out of reach hands over an id: the master keeps the id, has no
// proxy, and its settings still go through ApplySettings (which sends nothing then).
TEST_F(MasterTest, UnreachableServerKeepsTheIdWithoutProxy)
{
    T->SetRemoteMachineName("NO-SUCH-MACHINE-HERE");
    T->SetUseDCOM(true);
    M->SetTransport(T);
    // The count is taken after SetTransport, so only the id hand-over and EndUpdate below add to
    // it.
    int applied = M->ApplyCalls;
    T->SetChannelID(42);
    EXPECT_EQ(M->ChannelID(), 42);
    EXPECT_EQ(M->Proxy(), nullptr);
    EXPECT_EQ(M->ApplyCalls, applied + 1);
    M->EndUpdate();  // without BeginUpdate it still applies
    EXPECT_EQ(M->ApplyCalls, applied + 2);
}

TEST_F(MasterTest, TransportHoldsTheMasterLockWhileHandingOverTheId)
{
    M->SetTransport(T);
    std::atomic<bool> taken{false}, takenDuringHandOver{true};
    std::thread other;
    // OnApply runs inside ApplySettings during the hand-over in Open. A second thread tries
    // LockMaster there, and after 100 ms its flag must still be false, because the transport holds
    // the lock.
    M->OnApply = [&] {
        // Only the first ApplySettings starts the thread; later ones return while it is joinable.
        if (other.joinable()) return;
        other = std::thread([&] {
            M->LockMaster();
            taken = true;
            M->UnlockMaster();
        });
        Sleep(100);
        takenDuringHandOver = taken.load();
    };
    Open();
    // The join comes before the checks, since taken turns true only once the lock is let go.
    other.join();
    EXPECT_FALSE(takenDuringHandOver);
    EXPECT_TRUE(taken);
}

TEST_F(MasterTest, TransportDestroyedUnderItsMaster)
{
    M->SetTransport(T);
    Open();
    ASSERT_NE(M->Proxy(), nullptr);
    // Deleting the transport must detach the master: transport, id and proxy are cleared. At the
    // server, SetChannel -1 must be followed directly by UnregisterClient.
    delete T;
    T = nullptr;
    EXPECT_EQ(M->Transport(), nullptr);
    EXPECT_EQ(M->ChannelID(), -1);
    EXPECT_EQ(M->Proxy(), nullptr);
    std::vector<std::string> calls = Calls('M');
    auto at = std::find(calls.begin(), calls.end(), "SetChannel -1");
    ASSERT_NE(at, calls.end());
    ASSERT_NE(at + 1, calls.end());
    EXPECT_EQ(at[1], "UnregisterClient " + Pid());
}

TEST_F(MasterTest, DesignModeNeverAttaches)
{
    TComponent designer(nullptr);
    designer.SetDesigning(true);
    auto* m = new TTestMaster(&designer);
    // With a designing owner, SetTransport stores T but the transport does not count the master.
    m->SetTransport(T);
    EXPECT_EQ(m->Transport(), T);
    EXPECT_EQ(T->MasterCount(), 0);
}

// A client registered with the master gets the replies of its request id; others go nowhere.
class RecordingClient : public IAnyMasterClient {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // These are plain counters that never delete anything, so the test can read Refs to see
    // whether the master released what it took.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --Refs; }
    void STDMETHODCALLTYPE Exchange(TObject*, int QID, int, int, const OleVariant&, int Result) override
    {
        // Qid and result are packed into one number: qid 1 with result 4 is stored as 104.
        Got.push_back(QID * 100 + Result);
        // The call is recorded before the throw, so a throwing client still shows that it was
        // reached.
        if (Throws) throw Exception("client failure");
    }
    ULONG Refs = 1;
    bool Throws = false;
    std::vector<int> Got;
};

TEST_F(MasterTest, RepliesGoToTheClientOfTheirRequestId)
{
    RecordingClient a, b;
    b.Throws = true;
    // Clients go by the order they were added: a gets qid 0 and b gets qid 1. Qids 2 and -1 have
    // no client.
    M->AddClient(&a);
    M->AddClient(&b);
    struct Case {
        int qid, result;
    };
    for (Case c : std::vector<Case>{{0, 3}, {1, 4}, {2, 5}, {-1, 6}}) {
        OleVariant reply = OleVariant::Array({9, c.qid, 1, 65, OleVariant(), c.result});
        // Client b throws for qid 1, and DoServerExchange must not let that out. LastResult still
        // holds each case's result.
        EXPECT_NO_THROW(M->DoServerExchange(M, reply));
        EXPECT_EQ(M->LastResult(), c.result);
    }
    EXPECT_EQ(a.Got, std::vector<int>{3});
    EXPECT_EQ(b.Got, std::vector<int>{104});
    delete M;
    M = nullptr;
    EXPECT_EQ(a.Refs, 1u) << "the master lets go of its clients";
}

}  // namespace
