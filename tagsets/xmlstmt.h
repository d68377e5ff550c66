// Event statements and output pieces: the conditions of statements, the values of their
// operands, and the statements that write pieces or change the document's state (PUT, PUTQ,
// PUTL, BLOCK, UNBLOCK, NDENT, XDENT). TRIGGER and BREAK steer the run and stay with the
// interpreter (xmlevt.cpp).
#pragma once
#include <cstdint>

#include "tagsets/xmlvar.h"
#include "tagsets/zunevt.h"

namespace xml {

// Decides a statement's condition; a statement without one always runs.
bool condition_holds(Call& call, const event_template::Condition* condition);
// Runs a statement of any kind but TRIGGER and BREAK. Answers 0, a failure of writing the
// pieces, or no_memory when a BLOCK entry cannot be made.
host::Status run_statement(Call& call, const event_template::Statement& statement);

// Writes the pieces made at restore for the run of literal statements that the statement
// starts (see event_template::Statement); for a document with no indentation in force.
host::Status write_run(EventDocument& document, const event_template::Statement& statement);

// Writes the pending pieces and sets the count back to 0.
host::Status write_pieces(EventDocument& document);

// The blocked-event entry for a name reference, or null.
BlockedEvent* find_blocked(const EventState& state, const void* name);

}  // namespace xml
