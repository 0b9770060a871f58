/* SPDX-License-Identifier: MIT */
/**
 * @file trelm_nodes.h
 * @brief Node navigation and node linking over the public fields of TR_Node and TR_Index, as
 * static inline functions (no exported symbol): in-order steps, the ends of a subtree, the step
 * of an insertion's descent and of a SORTED list's scan, the shape a tree removal leaves, and the
 * operations that link a node into an index and unlink it.
 *
 * Everything here follows the rules trelm.h states under "Rules of the indexes": a tree's Left
 * holds the lower values, Right the equal and greater ones; a removal lets the node's right child
 * take its place and hangs its left subtree under the lowest node of that right child. The
 * library navigates, links and unlinks with these functions too, so what a caller plans and does
 * with them is what the library does, field for field: the node's Root, Index, Parent, Left and
 * Right, and the descriptor's Head, Tail, Node_Number, depth figures and Save. None asks the
 * manager, none recurses and none allocates: each step follows links in a loop, at any depth.
 * C99; usable from C and C++.
 */
#ifndef TRELM_NODES_H
#define TRELM_NODES_H

#include "trelm.h"

#ifdef __cplusplus
extern "C" {
#endif

/** @brief The lowest node of the subtree under Node (Node itself when it has no left child). */
static inline TR_Node *TR_Nav_Leftmost(TR_Node *Node)
{
    while (Node->Left != NULL)
        Node = Node->Left;
    return Node;
}

/** @brief The highest node of the subtree under Node. */
static inline TR_Node *TR_Nav_Rightmost(TR_Node *Node)
{
    while (Node->Right != NULL)
        Node = Node->Right;
    return Node;
}

/**
 * @brief The nearest ancestor of Node that holds it in its left subtree: climbs while Node is
 * its parent's right child (NULL when it reaches the root). The in-order successor of a node
 * without a right child.
 */
static inline TR_Node *TR_Nav_Next_Ancestor(TR_Node *Node)
{
    TR_Node *parent = Node->Parent;
    while (parent != NULL && Node == parent->Right) {
        Node = parent;
        parent = parent->Parent;
    }
    return parent;
}

/**
 * @brief The nearest ancestor of Node that holds it in its right subtree: climbs while Node is
 * its parent's left child (NULL when it reaches the root). The in-order predecessor of a node
 * without a left child.
 */
static inline TR_Node *TR_Nav_Previous_Ancestor(TR_Node *Node)
{
    TR_Node *parent = Node->Parent;
    while (parent != NULL && Node == parent->Left) {
        Node = parent;
        parent = parent->Parent;
    }
    return parent;
}

/** @brief The in-order successor of a tree node, by the Parent links (NULL after the last). */
static inline TR_Node *TR_Nav_Tree_Next(TR_Node *Node)
{
    if (Node->Right != NULL) return TR_Nav_Leftmost(Node->Right);
    return TR_Nav_Next_Ancestor(Node);
}

/** @brief The in-order predecessor of a tree node, by the Parent links (NULL before the first). */
static inline TR_Node *TR_Nav_Tree_Previous(TR_Node *Node)
{
    if (Node->Left != NULL) return TR_Nav_Rightmost(Node->Left);
    return TR_Nav_Previous_Ancestor(Node);
}

/**
 * @brief Whether an insertion's descent goes to the right of a node after the manager's Answer
 * for the new value against the node's: any answer but TRD_COMP_LOWER (equal, greater, and an
 * answer that is none of them) does.
 */
static inline int TR_Nav_Descent_Goes_Right(int Answer)
{
    return Answer != TRD_COMP_LOWER;
}

/**
 * @brief The link of Node an insertion's descent follows after the manager's Answer: &Node->Left
 * for TRD_COMP_LOWER, &Node->Right for any other answer. The new node is linked at the first of
 * these links that is NULL.
 */
static inline TR_Node **TR_Nav_Descent_Slot(TR_Node *Node, int Answer)
{
    return TR_Nav_Descent_Goes_Right(Answer) ? &Node->Right : &Node->Left;
}

/**
 * @brief Whether a SORTED list insertion's scan, which starts at Tail, steps on to the Left of
 * the node it has just compared after the manager's Answer: only for TRD_COMP_LOWER. Where it
 * stops, the new node is linked after that node.
 */
static inline int TR_Nav_Sorted_Scan_Goes_On(int Answer)
{
    return Answer == TRD_COMP_LOWER;
}

/**
 * @brief The node that takes Removed's place when the library removes it from its tree: its
 * right child, or its left child when it has no right one.
 */
static inline TR_Node *TR_Nav_Removal_Heir(const TR_Node *Removed)
{
    return Removed->Right != NULL ? Removed->Right : Removed->Left;
}

/**
 * @brief A child of Node (Go_Right: its right child, else its left) in the tree as it will be
 * once Removed is removed, read on the tree as it is: Removed is replaced by its heir, and the
 * lowest node of Removed's right subtree (Lowest, NULL when Removed has no right child) gets
 * Removed's left subtree as its left child.
 */
static inline TR_Node *TR_Nav_Child_After_Removal(const TR_Node *Node, int Go_Right,
                                                  const TR_Node *Removed, const TR_Node *Lowest)
{
    TR_Node *child = Go_Right ? Node->Right : Node->Left;
    if (!Go_Right && Node == Lowest) child = Removed->Left;
    return child == Removed ? TR_Nav_Removal_Heir(Removed) : child;
}

/* ---------------------------------------------------------------------------------------------
 * Linking and unlinking. The caller has found the place (a descent, a scan, or a list end); these
 * write it. The descriptor is the one Root and Index name; nothing is checked.
 * ------------------------------------------------------------------------------------------- */

/** @brief Blanks an unlinked node: Root NULL, Index -1, Parent, Left and Right NULL (Value is
 * kept). */
static inline void TR_Link_Blank(TR_Node *Node)
{
    Node->Root = NULL;
    Node->Index = -1;
    Node->Parent = NULL;
    Node->Left = NULL;
    Node->Right = NULL;
}

/**
 * @brief Links Node into the list of index Index between Prev and Next, neighbours in that list
 * (Prev NULL: Node becomes the Head; Next NULL: the Tail), and counts it. Every field of Node but
 * Value is written (Parent NULL).
 */
static inline void TR_Link_List_Between(TR_Root *Root, short Index, TR_Node *Node, TR_Node *Prev,
                                        TR_Node *Next)
{
    TR_Index *index = &Root->Index_Tab[Index];
    Node->Root = Root;
    Node->Index = Index;
    Node->Parent = NULL;
    Node->Left = Prev;
    Node->Right = Next;
    if (Prev == NULL)
        index->Head = Node;
    else
        Prev->Right = Node;
    if (Next == NULL)
        index->Tail = Node;
    else
        Next->Left = Node;
    ++index->Node_Number;
}

/** @brief A FIFO list's link: Node appended after the Tail. */
static inline void TR_Link_List_Append(TR_Root *Root, short Index, TR_Node *Node)
{
    TR_Link_List_Between(Root, Index, Node, Root->Index_Tab[Index].Tail, NULL);
}

/** @brief A LIFO list's link: Node pushed in front of the Head. */
static inline void TR_Link_List_Push(TR_Root *Root, short Index, TR_Node *Node)
{
    TR_Link_List_Between(Root, Index, Node, NULL, Root->Index_Tab[Index].Head);
}

/** @brief A SORTED list's link: Node linked right after Prev, where the scan stopped (NULL: at
 * the Head, the scan passed every node). */
static inline void TR_Link_List_After(TR_Root *Root, short Index, TR_Node *Node, TR_Node *Prev)
{
    TR_Link_List_Between(Root, Index, Node, Prev,
                         Prev == NULL ? Root->Index_Tab[Index].Head : Prev->Right);
}

/** @brief Unlinks Node from the list it is linked in (its own Root and Index), uncounts it and
 * blanks it. */
static inline void TR_Link_List_Unlink(TR_Node *Node)
{
    TR_Index *index = &Node->Root->Index_Tab[Node->Index];
    if (Node->Left == NULL)
        index->Head = Node->Right;
    else
        Node->Left->Right = Node->Right;
    if (Node->Right == NULL)
        index->Tail = Node->Left;
    else
        Node->Right->Left = Node->Left;
    --index->Node_Number;
    TR_Link_Blank(Node);
}

/**
 * @brief Hangs Node, with whatever subtree it carries (its Left and Right are not written), in
 * the empty link Slot of a tree (the descriptor's Head at the top), under Parent (NULL at the
 * top): Node's Root, Index and Parent, the slot, Node_Number. Deepest and Shallowest are the
 * depths (root at 1) of the deepest node and of the shallowest missing link the subtree brings:
 * Max_Depth grows to the first, Min_Depth falls to the second. Only Head is written at the top.
 */
static inline void TR_Link_Tree_Attach(TR_Root *Root, short Index, TR_Node *Parent, TR_Node **Slot,
                                       TR_Node *Node, int Deepest, int Shallowest)
{
    TR_Index *index = &Root->Index_Tab[Index];
    Node->Root = Root;
    Node->Index = Index;
    Node->Parent = Parent;
    *Slot = Node;
    ++index->Node_Number;
    if (Deepest > index->Max_Depth) index->Max_Depth = Deepest;
    if (Shallowest < index->Min_Depth) index->Min_Depth = Shallowest;
}

/**
 * @brief Links Node as a fresh leaf (Left and Right NULL) where an insertion's descent ended:
 * the right link of Parent when Go_Right, else its left link, or the Head when Parent is NULL;
 * at Depth (the root at 1), which both depth figures see. What the library's tree insertion
 * writes for a node without children.
 */
static inline void TR_Link_Tree_Leaf(TR_Root *Root, short Index, TR_Node *Parent, int Go_Right,
                                     TR_Node *Node, int Depth)
{
    TR_Node **slot =
        Parent == NULL ? &Root->Index_Tab[Index].Head : (Go_Right ? &Parent->Right : &Parent->Left);
    Node->Left = NULL;
    Node->Right = NULL;
    TR_Link_Tree_Attach(Root, Index, Parent, slot, Node, Depth, Depth);
}

/**
 * @brief Puts Child (a subtree, or NULL) where Node hangs in its tree (Index_Desc): in the link
 * of Node's parent that holds Node, or at the top, where Head and Tail both become Child. Child's
 * Parent becomes Node's parent. Node itself is not written.
 */
static inline void TR_Link_Tree_Replace(TR_Index *Index_Desc, TR_Node *Node, TR_Node *Child)
{
    TR_Node *parent = Node->Parent;
    if (parent == NULL) {
        Index_Desc->Head = Child;
        Index_Desc->Tail = Child;
    } else if (parent->Left == Node) {
        parent->Left = Child;
    } else {
        parent->Right = Child;
    }
    if (Child != NULL) Child->Parent = parent;
}

/**
 * @brief The library's removal of Node from its tree (its own Root and Index): the heir
 * (TR_Nav_Removal_Heir) takes its place; when the heir is its right child, its left subtree waits
 * in Save meanwhile and then hangs under the heir's lowest node. Node_Number is uncounted, the
 * depth figures are left as they are, and Node is blanked.
 */
static inline void TR_Link_Tree_Remove(TR_Node *Node)
{
    TR_Index *index = &Node->Root->Index_Tab[Node->Index];
    TR_Node *heir = TR_Nav_Removal_Heir(Node);
    if (Node->Right != NULL) {
        index->Save = Node->Left;
        TR_Link_Tree_Replace(index, Node, heir);
        if (index->Save != NULL) {
            TR_Node *lowest = TR_Nav_Leftmost(heir);
            lowest->Left = index->Save;
            index->Save->Parent = lowest;
            index->Save = NULL;
        }
    } else {
        TR_Link_Tree_Replace(index, Node, heir);
    }
    --index->Node_Number;
    TR_Link_Blank(Node);
}

#ifdef __cplusplus
}
#endif

#endif /* TRELM_NODES_H */
