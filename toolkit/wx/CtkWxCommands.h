// wx's menu and toolbar events into the toolkit's command routing: a frame hands each wxEVT_MENU
// and wxEVT_UPDATE_UI event to the first command target of its chain, which runs the command or
// shows its state. An event no target claims goes on (Skip), so wx's own handling still sees it.
//
// The program's command ids keep their numbers, but wx takes only ids below 0x7FFF for menu items
// and tools and gives 4999 to 5999 meanings of its own; a command id outside what wx takes gets an
// id that wx reserves for it, the same one for the whole run. Menus and toolbars are built with
// CtkWxIdFromCommand, and the routing turns the event's id back.
#pragma once

class CtkCmdTarget;
class wxCommandEvent;
class wxUpdateUIEvent;

int CtkWxIdFromCommand(int commandId);
int CtkCommandFromWxId(int wxId);

// True when a target claimed the command.
bool CtkWxRouteCommand(CtkCmdTarget& target, wxCommandEvent& event);
// checkable: whether the item may show a check or radio mark (wx refuses marks on plain items).
bool CtkWxRouteUpdate(CtkCmdTarget& target, wxUpdateUIEvent& event, bool checkable);
