// SPDX-License-Identifier: MIT
// workload.cpp - the scripted workload of the failure-injection suites (see workload.h).
#include "workload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <utility>

namespace rel {

namespace {

// Drives the library through a fixed script of operations while failures are injected, and judges
// each answer and the structure left behind. Run opens a six-index structure and passes its
// library calls through Step, which works out the expected status from how many failures the call
// met. Manager, Allocator and Desallocator are the callbacks given to the library, and they record
// what they see in this one shared state. Finish retries a close that was refused and then settles
// the accounts of values and blocks. Constructing a Workload resets the state, so injection
// settings must be made after construction and only one workload can be in use at a time.
Run_State g_state;

// Counts the depth of callbacks, so that heap calls made by the test's own callbacks are not
// taken for the library's.
struct Callback_Scope {
    // A depth rather than a flag, so that leaving a nested callback does not end the outer one.
    Callback_Scope() { ++g_state.Callback_Depth; }
    ~Callback_Scope() { --g_state.Callback_Depth; }
};

const char *Command_Name(int Command)
{
    switch (Command) {
    case TRD_CMD_MANAGER_VERSION:
        return "MANAGER_VERSION";
    case TRD_CMD_INDEX_GET:
        return "INDEX_GET";
    case TRD_CMD_VALUE_ALLOC:
        return "VALUE_ALLOC";
    case TRD_CMD_VALUE_FREE:
        return "VALUE_FREE";
    case TRD_CMD_VALUE_COMP:
        return "VALUE_COMP";
    case TRD_CMD_VALUE_ADD:
        return "VALUE_ADD";
    case TRD_CMD_VALUE_REMOVE:
        return "VALUE_REMOVE";
    case TRD_CMD_VALUE_PRINT:
        return "VALUE_PRINT";
    case TRD_CMD_INFO_PRINT:
        return "INFO_PRINT";
    case TRD_CMD_USER_TRAVERSE:
        return "USER_TRAVERSE";
    default:
        return "another command";
    }
}

// A value handed to the manager must be one it created and has not freed.
void Expect_Live(const void *Value, int Command)
{
    // Null passes, since a node or argument may carry no value. Problems are queued rather than
    // reported here, because only Step knows the name of the operation that was running.
    if (Value == nullptr) return;
    auto it = g_state.Values.find(const_cast<void *>(Value));
    if (it == g_state.Values.end())
        g_state.Errors.push_back(std::string(Command_Name(Command)) +
                                 " was handed a value the manager never created");
    else if (it->second == Run_State::Freed)
        g_state.Errors.push_back(std::string(Command_Name(Command)) +
                                 " was handed a value already freed");
}

} // namespace

Run_State &State()
{
    return g_state;
}

int Manager(TR_Root *Root, short Index, TR_Node *Node, int Command, va_list Args)
{
    Callback_Scope scope;
    Run_State &s = g_state;
    // Counted before the injection test, so calls are numbered from 1, and refused calls count
    // too.
    ++s.Manager_Calls;

    void *first = nullptr;
    void *second = nullptr;
    va_list peek;
    // Reading arguments advances a va_list, and Test_Manager must still read Args from its first
    // argument, so the inspection works on a copy.
    va_copy(peek, Args);
    switch (Command) {
    case TRD_CMD_VALUE_COMP:
        first = va_arg(peek, void *);
        second = va_arg(peek, void *);
        Expect_Live(first, Command);
        Expect_Live(second, Command);
        break;
    case TRD_CMD_VALUE_ADD:
    case TRD_CMD_VALUE_REMOVE:
    case TRD_CMD_VALUE_FREE:
        first = va_arg(peek, void *);
        Expect_Live(first, Command);
        break;
    case TRD_CMD_VALUE_ALLOC:
        // Only the address is kept here. What it points to is read after the manager has answered
        // with success, because a refused allocation may leave nothing there.
        first = va_arg(peek, void *); // the address to fill
        break;
    default:
        break;
    }
    va_end(peek);
    if (Node != nullptr) Expect_Live(Node->Value, Command);

    if (trt::Fails_At(s.Manager_Calls, s.Manager_Fail_At, s.Manager_Persistent)) {
        // Must run before the increment below: both counters at zero means this is the first
        // injected answer of the run. Later answers in persistent mode leave the flag as it is.
        if (s.Status_Answers + s.Comparison_Answers == 0)
            s.First_On_Comparison = Command == TRD_CMD_VALUE_COMP;
        // Comparisons are counted apart because their answer never comes back as the status of a
        // step, so Step must not expect it.
        ++(Command == TRD_CMD_VALUE_COMP ? s.Comparison_Answers : s.Status_Answers);
        return s.Manager_Answer;
    }
    int status = trt::Test_Manager(Root, Index, Node, Command, Args);
    if (status > 0 && Command == TRD_CMD_VALUE_ALLOC)
        s.Values[*static_cast<void **>(first)] = Run_State::Live; // an address may be reused
    if (status > 0 && Command == TRD_CMD_VALUE_FREE) {
        // The entry is marked, not erased, so that a later use of the same address is reported as
        // already freed instead of never created.
        s.Values[first] = Run_State::Freed;
        // Kept as a list with repeats, so a value freed twice while closing makes the comparison
        // in Finish fail.
        if (s.Closing) s.Freed_In_Close.push_back(first);
    }
    return status;
}

int Allocator(size_t Size, void **Out, void *User)
{
    Callback_Scope scope;
    int status = trt::Counting_Alloc(Size, Out, User);
    if (status <= 0) ++g_state.Alloc_Refused;
    return status;
}

int Desallocator(void *Block, void *User)
{
    Callback_Scope scope;
    return trt::Counting_Free(Block, User);
}

Workload::Workload(Injector &Inject_, trt::Counting_Allocator &Alloc_, std::string Context_)
    : Inject(Inject_), Alloc(Alloc_), Context(std::move(Context_))
{
    // Wipes everything the previous workload left, including its failure settings and its record
    // of values.
    g_state = Run_State();
    Sink = std::fopen("/dev/null", "w");
}

Workload::~Workload()
{
    if (Sink != nullptr) std::fclose(Sink);
}

// Runs one library call and checks four things: its status, that it stopped at the first failure,
// that the structure still verifies, and that the callbacks saw only live values. With an injected
// answer of -9, a Plain step must return -9 and a Fill step TRD_STATUS_KO; a step that meets no
// failure must return TRD_STATUS_OK.
int Workload::Step(const char *What, Kind How, const std::function<int()> &Call)
{
    ++Steps;
    long before = Inject.Fired();
    // Raised around the library call alone, so the verification and message building below fall
    // outside it.
    g_state.In_Step = true;
    int status = Call();
    g_state.In_Step = false;
    // Fired counts over the whole run, so the difference isolates this step: 3 before and 4 after
    // means it met one failure.
    long met = Inject.Fired() - before;

    int expected = TRD_STATUS_OK;
    if (met > 0) {
        expected = Inject.Status();
        if (How == Fill && expected <= 0) expected = TRD_STATUS_KO;
    }
    if (status != expected)
        ADD_FAILURE() << Context << ": " << What << " returned " << status << ", expected "
                      << expected << (met > 0 ? " (it met the injected failure)" : "");
    if (met > 1)
        ADD_FAILURE() << Context << ": " << What << " went on after a failure and met " << met;
    // Root is null until the open succeeds and again after a successful close. Both are set inside
    // Call, so the open step is itself verified and a closed structure is not touched.
    if (Root != nullptr) {
        std::string broken =
            trt::Verify_All(Root, Inject.Order_Kept() ? trt::Key_Order::Ties_Either_Side
                                                      : trt::Key_Order::Unchecked);
        if (!broken.empty()) ADD_FAILURE() << Context << ": after " << What << ": " << broken;
    }
    for (const std::string &e : g_state.Errors)
        ADD_FAILURE() << Context << ": during " << What << ": " << e;
    g_state.Errors.clear();
    return status;
}

// The information prints write on standard output: keep it out of the test log.
int Workload::Printing_Step(const char *What, const std::function<int()> &Call)
{
    // The capture sits inside the callable, so it has stopped before Step reports any failure and
    // those messages still reach the log.
    return Step(What, Plain, [&] {
        trt::Stdout_Capture capture;
        capture.Start();
        int status = Call();
        capture.Stop();
        return status;
    });
}

void *Workload::Create(int Key)
{
    void *value = nullptr;
    if (Step("TR_Value_Alloc_C", Plain, [&] { return TR_Value_Alloc_C(Root, &value, Key); }) !=
        TRD_STATUS_OK)
        return nullptr;
    // Only values that were really created are kept, in creation order. After a refused allocation
    // the later ones move down one place.
    Values.push_back(value);
    return value;
}

void Workload::Add(int Key)
{
    void *value = Create(Key);
    // When the add itself is refused, the value stays marked Live and Finish releases it.
    if (value == nullptr) return;
    Step("TR_DataStruct_Value_Add_C", Plain,
         [&] { return TR_DataStruct_Value_Add_C(Root, value); });
}

// A value goes back to the manager only once no index holds it any more. A removal that
// succeeds must have unlinked it everywhere, unless a comparison was answered badly before: a
// search through nodes out of order may then miss it, and the removal rightly answers OK.
void Workload::Remove_And_Free(void *Value)
{
    if (Value == nullptr) return;
    if (Step("TR_DataStruct_Value_Remove_C", Plain,
             [&] { return TR_DataStruct_Value_Remove_C(Root, Value); }) != TRD_STATUS_OK)
        return;
    // Freeing a value that a node still holds would leave that node pointing at released memory,
    // so the value is kept whether or not the case counts as a failure.
    if (Held(Value)) {
        if (Inject.Order_Kept())
            ADD_FAILURE() << Context << ": a removal answered OK and left the value linked";
        return;
    }
    Step("TR_Value_Free_C", Plain, [&] { return TR_Value_Free_C(Root, Value); });
}

// Walks every opened index and compares addresses instead of searching by key, so the result does
// not depend on the nodes being in order.
bool Workload::Held(const void *Value)
{
    for (short i = 0; i < Root->Index_Nb; ++i) {
        if (!TR_Type_Is_Opened(Root->Index_Tab[i].Type)) continue;
        TR_Node *node = nullptr;
        TR_Index_Node_First_Get_I(&node, Root, i);
        while (node != nullptr) {
            if (node->Value == Value) return true;
            TR_Node *next = nullptr;
            TR_Index_Node_Next_Get_I(&next, node);
            node = next;
        }
    }
    return false;
}

std::vector<void *> Workload::Primary_Values()
{
    std::vector<void *> values;
    TR_Node *node = nullptr;
    TR_Index_Node_First_Get_I(&node, Root, 0);
    while (node != nullptr) {
        values.push_back(node->Value);
        TR_Node *next = nullptr;
        TR_Index_Node_Next_Get_I(&next, node);
        node = next;
    }
    return values;
}

// The first close attempt fixes which values the closes must free.
void Workload::Close_Step()
{
    // A refused close may already have freed some values. If the primary index held five and the
    // first attempt freed two, a second snapshot would list three while Freed_In_Close ends with
    // five, so the list is taken once.
    if (!Close_Snapshot) {
        Primary_At_Close = Primary_Values();
        Close_Snapshot = true;
    }
    g_state.Closing = true;
    Step("TR_DataStruct_Close_C", Plain, [&] {
        int status = TR_DataStruct_Close_C(Root);
        // Cleared before Call returns, or Step would verify a structure that has just been
        // released.
        if (status == TRD_STATUS_OK) Root = nullptr; // otherwise the root stays, as documented
        return status;
    });
    g_state.Closing = false;
}

void Workload::Run()
{
    // Index 0 is the primary. Index 5 starts closed so that it can be opened and filled from the
    // primary later on.
    const int types[6] = {trt::Fifo,       trt::Lifo,     trt::Sorted,
                          trt::Unbalanced, trt::Balanced, TRD_INDEX_CLOSED};
    TR_Root *opened = nullptr;
    int status = Step("TR_DataStruct_Open_C", Plain, [&] {
        int answer =
            TR_DataStruct_Open_C(&opened, 6, types, "Rel_Manager", Manager, "Rel_Allocator",
                                 Allocator, "Rel_Desallocator", Desallocator, 0, &Alloc);
        if (answer == TRD_STATUS_OK) Root = opened;
        return answer;
    });
    if (status != TRD_STATUS_OK) {
        EXPECT_EQ(opened, nullptr) << Context << ": a refused open left a root behind";
        return;
    }
    Root->Index_Tab[4].Max_Dif = 1; // the BALANCED index rebuilds at nearly every addition

    // Structure-level adds into every kind; 50 twice, so removals must pick the right holder.
    for (int key : {50, 30, 80, 10, 90, 20, 70, 40, 60, 50})
        Add(key);
    // Copied before 55 is created. With nothing refused, first[0] is the first 50, first[1] is 30
    // and first[3] is 10; a refused allocation shortens the list, hence the size tests below.
    std::vector<void *> first(Values);

    // Index-level adds: into the primary, then the same value into a tree.
    if (void *w = Create(55)) {
        if (Step("TR_Index_Value_Add_C", Plain, [&] { return TR_Index_Value_Add_C(Root, 0, w); }) ==
            TRD_STATUS_OK)
            Step("TR_Index_Value_Add_C", Plain, [&] { return TR_Index_Value_Add_C(Root, 3, w); });
        // Runs even when an add above was refused, so removing a value that index 3 does not hold
        // must also answer OK.
        Step("TR_Index_Value_Remove_C", Plain, [&] { return TR_Index_Value_Remove_C(Root, 3, w); });
    }

    // Searches.
    void *probe = first.size() > 3 ? first[3] : nullptr;
    // The probe's own add may have been refused, so the searches are judged by status alone and
    // what they find is not examined.
    if (probe != nullptr) {
        TR_Node *node = nullptr;
        Step("TR_Index_Node_Find_C", Plain,
             [&] { return TR_Index_Node_Find_C(&node, Root, 2, probe, 0); });
        Step("TR_Index_Node_Find_C", Plain,
             [&] { return TR_Index_Node_Find_C(&node, Root, 4, probe, 0); });
        void *found = nullptr;
        Step("TR_DataStruct_Value_Find_C", Plain,
             [&] { return TR_DataStruct_Value_Find_C(&found, Root, probe, 0); });
    }

    // Removals: one value, then the first of the two 50s.
    if (first.size() > 1) Remove_And_Free(first[1]);
    if (!first.empty()) Remove_And_Free(first[0]);

    // A node of the BALANCED tree unlinked and linked back (which may rebuild it).
    TR_Node *node = nullptr;
    Step("TR_Index_Node_First_Get_C", Plain,
         [&] { return TR_Index_Node_First_Get_C(&node, Root, 4); });
    // The node is linked back only if it was really unlinked.
    if (node != nullptr && Step("TR_Index_Node_Remove_C", Plain,
                                [&] { return TR_Index_Node_Remove_C(node); }) == TRD_STATUS_OK)
        Step("TR_Index_Node_Add_C", Plain, [&] { return TR_Index_Node_Add_C(Root, 4, node); });

    // A secondary index filled from the primary.
    Step("TR_Index_Open_C", Fill, [&] { return TR_Index_Open_C(Root, 5, trt::Balanced); });

    // Walks and prints.
    Step("TR_Index_Traverse_C", Plain,
         [&] { return TR_Index_Traverse_C(Root, 2, TRD_CMD_USER_TRAVERSE, 0); });
    Step("TR_DataStruct_Traverse_C", Plain,
         [&] { return TR_DataStruct_Traverse_C(Root, TRD_CMD_USER_TRAVERSE, 0); });
    Step("TR_Index_Value_Print_C", Plain,
         [&] { return TR_Index_Value_Print_C(Sink, Root, 3, 0, 0, 0); });
    Step("TR_DataStruct_Value_Print_C", Plain,
         [&] { return TR_DataStruct_Value_Print_C(Sink, Root, 0, 0, 0); });
    Printing_Step("TR_DataStruct_Info_Print_C",
                  [&] { return TR_DataStruct_Info_Print_C(Sink, Root, 1, 0, 0); });
    Printing_Step("TR_Index_Info_Print_C",
                  [&] { return TR_Index_Info_Print_C(Sink, Root, 1, 3, 0, 0); });

    // Conversions and reorganisations: unordered lists need the sort's array.
    Step("TR_Index_Convert_C", Plain, [&] { return TR_Index_Convert_C(Root, 1, trt::Balanced); });
    Step("TR_Index_Convert_C", Plain, [&] { return TR_Index_Convert_C(Root, 3, trt::Sorted); });
    Step("TR_Index_Reorg_C", Plain, [&] { return TR_Index_Reorg_C(Root, 0); });
    Step("TR_DataStruct_Reorg_C", Plain, [&] { return TR_DataStruct_Reorg_C(Root); });
    for (int key : {25, 65, 15, 85})
        Add(key);
    Step("TR_DataStruct_Convert_C", Plain, [&] {
        int targets[6];
        for (short i = 0; i < 6; ++i) {
            // Targets follow the current types, since an earlier conversion may have been refused.
            // With none refused, index 1 is a tree by now and becomes LIFO, while index 3 is a
            // SORTED list and becomes UNBALANCED.
            bool list = TR_Type_Is_List(Root->Index_Tab[i].Type);
            targets[i] =
                list ? (i % 2 ? trt::Unbalanced : trt::Balanced) : (i % 2 ? trt::Lifo : trt::Fifo);
        }
        return TR_DataStruct_Convert_C(Root, targets);
    });

    // A sound structure, whatever failed before: the checks find nothing.
    int detected[2] = {0, 0};
    int corrected[2] = {0, 0};
    Step("TR_DataStruct_Check_C", Plain,
         [&] { return TR_DataStruct_Check_C(Root, &detected[0], &corrected[0], Sink); });
    Step("TR_Index_Check_C", Plain,
         [&] { return TR_Index_Check_C(Root, 4, &detected[1], &corrected[1], Sink); });
    EXPECT_EQ(detected[0] + detected[1], 0) << Context << ": the check found damage";

    // An index closed, another flushed, more adds into the converted kinds, a secondary emptied
    // by a destructive walk (each node told, unlinked and given back), and the close.
    Step("TR_Index_Close_C", Plain, [&] { return TR_Index_Close_C(Root, 2); });
    Step("TR_Index_Flush_C", Plain, [&] { return TR_Index_Flush_C(Root, 1); });
    for (int key : {5, 95})
        Add(key);
    Step("TR_Index_Traverse_C", Plain,
         [&] { return TR_Index_Traverse_C(Root, 3, TRD_CMD_VALUE_REMOVE, 0); });
    Close_Step();
}

void Workload::Finish()
{
    // Does nothing if Run already closed the structure or never opened it. Injection must be
    // switched off beforehand, or this close can be refused as well.
    if (Root != nullptr) Close_Step();
    if (Root != nullptr) {
        ADD_FAILURE() << Context << ": the structure could not be closed";
        return;
    }
    std::vector<void *> freed = g_state.Freed_In_Close;
    // Sorted because the closes may free values in another order than the walk listed them.
    std::sort(freed.begin(), freed.end());
    std::sort(Primary_At_Close.begin(), Primary_At_Close.end());
    EXPECT_EQ(freed, Primary_At_Close)
        << Context << ": the closes did not free exactly the values of the primary index";
    EXPECT_EQ(Alloc.Outstanding, 0) << Context << ": blocks of the structure were lost";
    for (auto &[value, state] : g_state.Values)
        if (state == Run_State::Live) trt::Free_Val(value);
    g_state.Values.clear();
}

long Every_Failure_Point(
    const std::function<Point_Run(long N, trt::Counting_Allocator &Alloc)> &Run_Point)
{
    long runs = 0;
    long clean_calls = 0;
    for (long n = 1;; ++n) {
        trt::Recorder_Scope scope;
        trt::Current().Record = false;
        trt::Counting_Allocator alloc;
        Point_Run run = Run_Point(n, alloc);
        if (!run.Met) {
            clean_calls = run.Calls;
            break;
        }
        ++runs;
        if (::testing::Test::HasFailure()) break;
    }
    // The loop ended because the workload ran clean: its calls are the points tried.
    EXPECT_EQ(runs, clean_calls);
    return runs;
}

} // namespace rel
