// SPDX-License-Identifier: MIT
// tree.cpp - tree indexes: insertion with depth statistics, removal, rebuild, the tree/list
// conversions, the median build and the navigation helpers.
//
// A tree index is a plain binary search tree ordered by the manager's TRD_CMD_VALUE_COMP: Left
// holds values that compare lower, Right values that compare equal or greater, so an in-order
// walk is ascending and equal values sit after one another. Head is the root node, Tail is NULL
// or the root, Parent links climb to the root (whose Parent is NULL). There are no rotations: a
// BALANCED tree is rebuilt whole when an insertion leaves Max_Depth - Min_Depth above Max_Dif:
//
//     tree --in-order--> FIFO list (0x111) --relabel--> SORTED (0x311) --sort check + median
//     build--> perfectly balanced tree (0x521) --> the old type word back, Nb_Equ + 1
//
// Depth of the work. An UNBALANCED tree fed sorted values is a chain as deep as its node count,
// so nothing here recurses along the tree: the descent is a loop, the in-order walks and the
// depth helpers use Parent links in O(1) extra space, and only the median build recurses, log2(n)
// deep. Costs: insertion one comparison per level; a rebuild of n nodes is an O(n) walk, n - 1
// comparisons (the list comes out of the walk in order) and an O(n) build; removal walks down
// the left spine of the right subtree at most. The rebuild's walk records the nodes in one heap
// array of n pointers (operator new, nothrow; released before the rebuild returns), over which
// the order test and the build index instead of chasing the chain node by node, with the nodes
// and values they need requested ahead. When the array cannot be had the rebuild takes the same
// steps along the chain: the manager sees the same calls, the tree comes out the same, and no
// failure is added.
//
// Removal, when the node has a right child R, lets R take its place and hangs the node's left
// subtree under the leftmost node of R (parked in the descriptor's Save meanwhile):
//
//        P               P
//        |               |
//        N      ->       R
//       / \             / \      (A: N's left subtree, L: the lowest node under R)
//      A   R           L   .
//         / \         /
//        L   .       A
//
// The in-order sequence of the remaining nodes is kept; depth statistics are not updated.
#include "internal.h"

#include <cstddef>
#include <new>

namespace {

// Visits every node of the subtree under Top in pre-order with its depth (Top at 1), climbing
// back through Parent links: O(size) steps, O(1) space. The walk ends when it climbs back to
// Top, whatever lies above it.
template <typename Visit> void Subtree_Walk(TR_Node *Top, Visit &&visit)
{
    if (Top == nullptr) return;
    TR_Node *node = Top;
    int depth = 1;
    for (;;) {
        if (!visit(node, depth)) {
            // the visitor needs nothing below this node
        } else if (node->Left != nullptr) {
            node = node->Left;
            ++depth;
            continue;
        } else if (node->Right != nullptr) {
            node = node->Right;
            ++depth;
            continue;
        }
        // Climb to the nearest ancestor whose right subtree is still to be visited.
        for (;;) {
            if (node == Top) return;
            TR_Node *parent = node->Parent;
            if (parent == nullptr) return; // a broken Parent link: stop rather than fault
            if (node == parent->Left && parent->Right != nullptr) {
                node = parent->Right;
                break;
            }
            node = parent;
            --depth;
        }
    }
}

// The median build over a chain consumed from *Cursor along Right: the left part (Count / 2
// nodes) is built first, then the current node is taken, then the right part. Every node's
// Left and Right are rewritten; the top node keeps its Parent.
TR_Node *Median_Build(int Depth, int Count, TR_Node **Cursor)
{
    if (Count <= 0 || *Cursor == nullptr) return nullptr;
    int mid = Count / 2 + 1;
    TR_Node *left = Median_Build(Depth + 1, mid - 1, Cursor);
    TR_Node *median = *Cursor;
    if (median == nullptr) return left; // a chain shorter than its count
    *Cursor = median->Right;
    TR_Node *right = Median_Build(Depth + 1, Count - mid, Cursor);

    median->Left = left;
    median->Right = right;
    if (left != nullptr) left->Parent = median;
    if (right != nullptr) right->Parent = median;
    TR_Index *index = TR_Index_Of(median);
    ++index->Node_Number;
    if (left == nullptr && right == nullptr) {
        if (Depth > index->Max_Depth) index->Max_Depth = Depth;
        if (Depth < index->Min_Depth) index->Min_Depth = Depth;
    }
    return median;
}

// The nodes of a rebuild in list order, in one array from the heap (operator new, nothrow) sized
// by the index's node count. When it cannot be had, or when the walk yields more nodes than the
// index counted (a damaged Node_Number), the rebuild takes the same steps along the chain.
struct Node_Tab {
    TR_Node **Tab = nullptr;
    int Capacity = 0;
    int Count = 0;
    bool Overflow = false; // more nodes came than Capacity: the array is not used

    explicit Node_Tab(int Size)
    {
        if (Size <= 0) return;
        Tab = static_cast<TR_Node **>(
            ::operator new(static_cast<size_t>(Size) * sizeof(TR_Node *), std::nothrow));
        if (Tab != nullptr) Capacity = Size;
    }
    ~Node_Tab() { ::operator delete(Tab); }
    Node_Tab(const Node_Tab &) = delete;
    Node_Tab &operator=(const Node_Tab &) = delete;

    void Record(TR_Node *Node)
    {
        if (Count < Capacity)
            Tab[Count++] = Node;
        else
            Overflow = true;
    }
    // Whether the array holds the whole list the walk made, in its order.
    bool Usable() const { return Tab != nullptr && !Overflow; }
};

// Median_Build over Count nodes of an array, in list order, of Index: the same shape, the same
// links and the same figures (Node_Number, the depths of the leaves), but each median is found
// by its position, and the nodes soon to be written are requested ahead (the build writes them
// in nearly ascending position order). Recurses log2(Count) deep.
TR_Node *Median_Build_Tab(TR_Index *Index, int Depth, TR_Node *const *Tab, int Count,
                          TR_Node *const *End)
{
    if (Count <= 0) return nullptr;
    int mid = Count / 2 + 1;
    TR_Node *const *at = Tab + (mid - 1);
    constexpr std::ptrdiff_t Ahead = 16;
    if (End - at > Ahead) TR_Node_Prefetch(at[Ahead]);
    TR_Node *left = Median_Build_Tab(Index, Depth + 1, Tab, mid - 1, End);
    TR_Node *median = *at;
    TR_Node *right = Median_Build_Tab(Index, Depth + 1, at + 1, Count - mid, End);

    median->Left = left;
    median->Right = right;
    if (left != nullptr) left->Parent = median;
    if (right != nullptr) right->Parent = median;
    ++Index->Node_Number;
    if (left == nullptr && right == nullptr) {
        if (Depth > Index->Max_Depth) Index->Max_Depth = Depth;
        if (Depth < Index->Min_Depth) Index->Min_Depth = Depth;
    }
    return median;
}

// Appends the subtree under Node, in order, to the list index. Iterative: it repeatedly takes
// the lowest node left in the subtree. Before a node is relinked its right child takes its place
// (Parent pointing at the node's own parent), so every node still to be visited keeps a Parent
// naming the next one to visit after its subtree: the walk never needs a link that relinking
// destroyed. Visiting order and results are those of the left-node-right recursion.
// Each node relinked is also recorded in Tab when there is one.
int TR_Tree_Recursive_List_Add(TR_Node *Node, TR_Root *Root, short Index, Node_Tab *Tab)
{
    if (Node == nullptr) return TRD_STATUS_OK;
    TR_Node *stop = Node->Parent;
    TR_Node *node = TR_Nav_Leftmost(Node);
    while (node != stop && node != nullptr) { // NULL only when a Parent link is broken
        TR_Node *next;
        if (node->Right != nullptr) {
            node->Right->Parent = node->Parent;
            next = TR_Nav_Leftmost(node->Right);
        } else {
            next = node->Parent;
        }
        if (TR_List_Node_Add(Root, Index, node) != TRD_STATUS_OK) return TRD_STATUS_KO;
        if (Tab != nullptr) Tab->Record(node);
        node = next;
    }
    return TRD_STATUS_OK;
}

// The end of TR_List_Tree_Convert, once the list is in order: the median build along the chain.
void Chain_Tree_Build(TR_Index *Index)
{
    TR_Node *first = Index->Head;
    int count = Index->Node_Number;
    TR_Index_Reset(Index, TRD_INDEX_OPENED_BALANCED_TREE);
    TR_Node *top = TR_Tree_Median_Build(1, count, first);
    Index->Tail = top;
    Index->Head = top;
}

// TR_List_Tree_Convert of the SORTED list the rebuild's walk made, whose nodes Tab holds in list
// order: the same comparisons (the sort's order test), the same failure (the sort's, when the
// manager's answers put the list out of order) and the same tree, each step indexing the array
// instead of following the chain.
int Tab_Tree_Build(TR_Root *Root, short Index, const Node_Tab &Tab)
{
    TR_Index *index = &Root->Index_Tab[Index];
    int count = Tab.Count; // the walk counted each node it linked: Node_Number == count
    if (count >= 2 && !TR_List_Ordered(Tab.Tab, static_cast<size_t>(count))) {
        int status = TR_List_Sort_Unordered(Root, Index);
        if (status <= 0) return status;
        Chain_Tree_Build(index); // the sort has relinked the list: the array is out of date
        return TRD_STATUS_OK;
    }
    TR_Index_Reset(index, TRD_INDEX_OPENED_BALANCED_TREE);
    TR_Node *top = Median_Build_Tab(index, 1, Tab.Tab, count, Tab.Tab + count);
    index->Tail = top;
    index->Head = top;
    return TRD_STATUS_OK;
}

} // namespace

int TR_Tree_Node_Add(TR_Root *Root, short Index, TR_Node *Node)
{
    TR_Index *index = &Root->Index_Tab[Index];
    TR_Tree_Node_Recursive_Add(Root, Index, nullptr, &index->Head, 1, Node);
    if (TR_Type_Is_Subtype(index->Type, TRD_INDEX_BALANCED) &&
        index->Max_Depth - index->Min_Depth > index->Max_Dif)
        return TR_Tree_Equalize(Root, Index);
    return TRD_STATUS_OK;
}

// Kept under its historical name; the descent is a loop, one comparison per level.
void TR_Tree_Node_Recursive_Add(TR_Root *Root, short Index, TR_Node *Parent, TR_Node **Slot,
                                int Depth, TR_Node *Node)
{
    while (*Slot != nullptr) {
        TR_Node *current = *Slot;
        // Whichever way the answer sends the descent, the next node and its value are then
        // already on their way from memory, and the level below them requested.
        TR_Descent_Prefetch(current);
        int answer = TR_Manager_Exec_I(Root, Index, current, TRD_CMD_VALUE_COMP, Node->Value,
                                       current->Value, static_cast<void *>(nullptr));
        // Any answer but LOWER (equal, greater, errors) sends the new node to the right.
        Slot = TR_Nav_Descent_Slot(current, answer);
        Parent = current;
        ++Depth;
    }
    // A node may bring a subtree along; for a fresh leaf both depths are simply Depth.
    TR_Link_Tree_Attach(Root, Index, Parent, Slot, Node, Depth + TR_Tree_Max_Depth_Get(Node) - 1,
                        Depth + TR_Tree_Min_Depth_Get(Node) - 1);
}

int TR_Tree_Node_Remove(TR_Node *Node)
{
    // The shape of trelm_nodes.h: the heir takes Node's place. When the heir is Node's right
    // child, Node's left subtree waits in Save meanwhile and then goes under the heir's lowest
    // node; without a right child Save is left alone.
    TR_Link_Tree_Remove(Node);
    return TRD_STATUS_OK;
}

int TR_Tree_Max_Depth_Get(TR_Node *Node)
{
    int deepest = 0;
    Subtree_Walk(Node, [&deepest](TR_Node *, int depth) {
        if (depth > deepest) deepest = depth;
        return true;
    });
    return deepest;
}

// The depth of the shallowest node that misses a child (a node with one child counts).
int TR_Tree_Min_Depth_Get(TR_Node *Node)
{
    int shallowest = 0;
    Subtree_Walk(Node, [&shallowest](TR_Node *node, int depth) {
        if (shallowest != 0 && depth >= shallowest) return false; // nothing better below
        if (node->Left == nullptr || node->Right == nullptr) {
            shallowest = depth;
            return false;
        }
        return true;
    });
    return shallowest;
}

int TR_Tree_Equalize(TR_Root *Root, short Index)
{
    TR_Index *index = &Root->Index_Tab[Index];
    int type = index->Type;
    int max_dif = index->Max_Dif;
    int nb_equ = index->Nb_Equ;

    // The array is a help, not a need: without it the same steps walk the chain.
    Node_Tab tab(index->Node_Number);
    TR_Node *top = index->Head;
    TR_Index_Reset(index, TRD_INDEX_OPENED_FIFO_LIST);
    int status = TR_Tree_Recursive_List_Add(top, Root, Index, tab.Tab != nullptr ? &tab : nullptr);
    if (status <= 0) return status;
    index->Type = TRD_INDEX_OPENED_SORTED_LIST;
    status = tab.Usable() ? Tab_Tree_Build(Root, Index, tab) : TR_List_Tree_Convert(Root, Index);
    if (status <= 0) return status;

    index->Type = type;
    index->Max_Dif = max_dif;
    index->Nb_Equ = nb_equ + 1;
    return TRD_STATUS_OK;
}

int TR_Tree_List_Convert(TR_Root *Root, short Index)
{
    TR_Index *index = &Root->Index_Tab[Index];
    TR_Node *top = index->Head;
    TR_Index_Reset(index, TRD_INDEX_OPENED_FIFO_LIST);
    return TR_Tree_Recursive_List_Add(top, Root, Index, nullptr);
}

int TR_List_Tree_Convert(TR_Root *Root, short Index)
{
    TR_Index *index = &Root->Index_Tab[Index];
    if (TR_Type_Is_Subtype(index->Type, TRD_INDEX_SORTED)) {
        int status = TR_List_Sort(Root, Index);
        if (status <= 0) return status;
    }
    Chain_Tree_Build(index);
    return TRD_STATUS_OK;
}

TR_Node *TR_Tree_Median_Build(int Depth, int Count, TR_Node *First)
{
    TR_Node *cursor = First;
    return Median_Build(Depth, Count, &cursor);
}

TR_Node *TR_Tree_Leftmost_Get(TR_Node *Node)
{
    return Node == nullptr ? nullptr : TR_Nav_Leftmost(Node);
}

TR_Node *TR_Tree_Rightmost_Get(TR_Node *Node)
{
    return Node == nullptr ? nullptr : TR_Nav_Rightmost(Node);
}

TR_Node *TR_Tree_Next_Ancestor_Get(TR_Node *Node)
{
    return TR_Nav_Next_Ancestor(Node);
}

TR_Node *TR_Tree_Previous_Ancestor_Get(TR_Node *Node)
{
    return TR_Nav_Previous_Ancestor(Node);
}
