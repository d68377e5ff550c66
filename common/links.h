// Link chains: an object puts a two-word link {owner, next} at the head of the chain another
// object (the owner) keeps in its word 1. When the owner is deleted the host clears the owner
// word of every link in its chain, so a link whose owner is null is out of every chain.
#pragma once
#include "host/objects.h"

namespace kel {

inline void link_at_head(host::Object* holder, host::Link* link) {
  link->owner = holder;
  link->next = holder->links;
  holder->links = link;
}

// Takes the link out of its owner's chain (nothing to do when the owner is gone) and
// clears it.
inline void unlink(host::Link* link) {
  if (auto* holder = static_cast<host::Object*>(link->owner)) {
    host::Link** slot = &holder->links;
    while (*slot && *slot != link) slot = &(*slot)->next;
    if (*slot) *slot = link->next;
  }
  link->owner = nullptr;
  link->next = nullptr;
}

}  // namespace kel
