// The centers the console remembers: one cf text in the user's registry
// value "<center word>Settings" (ControllerSettings, OrganizerSettings,
// CenterSettings) under the thread's default key, one section per center
// named after its host, with the rows of the hand-off file a job console
// is started with: "User Name", "Password" (Encrypt's text), "Domain",
// "Use SSL", "Use Alternate Port", "Alternate Port".
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct cf_key_def;

class ADMINCONSOLE_API CControllerObject {
  public:
    CControllerObject() = default;
    CControllerObject(const CControllerObject&) = default;
    CControllerObject& operator=(const CControllerObject&) = default;
    ~CControllerObject();

    CString m_center;
    CString m_user;
    CString m_password;
    CString m_domain;
    int m_useSsl = 0;
    int m_useAlternatePort = 0;
    int m_port = 0;  // 0: the default port
};

class ADMINCONSOLE_API CControllerDoc {
  public:
    // Reads the list; a missing value is an empty list, an unreadable one
    // is reported on the error stack (FALSE) and leaves the list empty.
    BOOL LoadControllerList();
    // Adds or replaces the entry's section (the password enciphered; one
    // that cannot be is left out after a box) and writes the list back;
    // the default center's entry also rewrites the default connection.
    BOOL SetControllerList(const CControllerObject& entry);
    // Removes that center's section (exact name) and writes the list back.
    BOOL RemoveCenterFromList(const CString& center);
    // Adds the centers of a hand-off file (a cf file, its password
    // enciphered by the configuration engine) to the list; the first one
    // is copied to `first` when asked.
    BOOL AddNewControllerFromFile(const char* path, CControllerObject* first = nullptr);

    std::vector<CControllerObject>& GetList() { return m_list; }
    const std::vector<CControllerObject>& GetList() const { return m_list; }
    // The entry of that exact name; null when there is none.
    CControllerObject* Find(const CString& center);

    // The registry value that holds the list in the running edition.
    static CString ValueName();
    // The rows of one center's section; the password row enciphered by the
    // configuration engine or stored as it is.
    static const cf_key_def* SectionRows(bool engineEnciphered, int* count);

  private:
    BOOL WriteList();

    std::vector<CControllerObject> m_list;
};
