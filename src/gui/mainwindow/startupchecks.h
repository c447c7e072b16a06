#pragma once

class QWidget;

namespace tarvic {

class ConfigDir;
class PasswordProtector;
class UserPrompts;
struct StationServices;

// What the desktop program checks in its configuration before it builds the tree.
void runStartUpChecks(const StationServices &services, QWidget *parent);

// An unreadable task file is set aside as task.xml.unreadable-<yyMMddHHmmss>, so the first tree
// edit cannot write an empty tree over the operator's pages; every unreadable file is named in
// one message with its line and reason. Returns the number of unreadable files found.
int reportUnreadableSettings(const ConfigDir &configDir, UserPrompts &prompts, QWidget *parent);

// A plain password written into global.xml by hand is sealed; a key file others may read is
// refused with a message saying how to make it private.
void sealPasswordAtStartUp(const ConfigDir &configDir, const PasswordProtector &protector, UserPrompts &prompts,
                           QWidget *parent);

} // namespace tarvic
