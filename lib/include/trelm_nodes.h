/* SPDX-License-Identifier: MIT */
/**
 * @file trelm_nodes.h
 * @brief Node navigation over the public links of TR_Node, as static inline functions (no
 * exported symbol): in-order steps, the ends of a subtree, the step of an insertion's descent and
 * of a SORTED list's scan, and the shape a tree removal leaves.
 *
 * Everything here reads only the public fields Left, Right and Parent and follows the rules
 * trelm.h states under "Rules of the indexes": a tree's Left holds the lower values, Right the
 * equal and greater ones; a removal lets the node's right child take its place and hangs its
 * left subtree under the lowest node of that right child. The library navigates with these
 * functions too, so what a caller plans with them is what the library does. None recurses and
 * none allocates: each step follows links in a loop, at any depth. C99; usable from C and C++.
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

#ifdef __cplusplus
}
#endif

#endif /* TRELM_NODES_H */
