// The interactive program's built-in English message table, and its start-up check of the
// message file "Merivane.strings". A translation defines the same ids with the same placeholders.
#pragma once

#include <span>

#include "core/CqdMessageTable.h"

// Every built-in id with its English text, in ascending id order.
std::span<const CqdMessageTableEntry> CmvDefaultMessages();

void CmvRegisterDefaultMessages();
bool CmvHasAllMessages();
// Run once right after the message file is loaded; see CqdValidateMessages.
bool CmvValidateMessages();
