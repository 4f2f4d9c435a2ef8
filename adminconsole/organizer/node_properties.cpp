/*
 * Copies settings, containers, templates and defaults from one host to another. Both nodes need a
 * connection and a property set first, which GetNodeProperties builds around a sheet.
 * SetNodeProperties is then called on the target: it goes through the wanted kinds in a fixed
 * order, writes a log and stops at the first failure. Settings pass from one property set to the
 * other, while stored objects are fetched by the source's Get methods into local files or buffers
 * and sent by the target's matching Set methods. References and their copies are paired by index
 * throughout.
 */
#include "organizer/node_properties.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/organizer/host_file_names.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/console_titles.h"
#include "shell/local_files.h"
#include "ui/run_blocking.h"

#define GUI_ASSERT_CAPTION "Host Tree Node"
#include "shell/replicationutil.h"

namespace {

constexpr int kOutOfMemory = 4097;  // "out of memory (%s at %s-%d)"
constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr int kMaxDefaults = 2;

// The host answered that it has no such object: the server's message comes
// back as text only, under its identifier.
bool HostLacksObject() {
    // Reads the error left by the last library call, so it has to be asked before another call
    // changes the error stack.
    const char* message = err_get_error_msg();
    return message != nullptr && std::strstr(message, "-OBJNFND,") != nullptr;
}

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

CString Name(const char* name) {
    return CStringU(name != nullptr ? name : "");
}

CString Text(const char* format, const CString& first) {
    return wxString::Format(format, first);
}

CString Text(const char* format, const CString& first, const CString& second) {
    return wxString::Format(format, first, second);
}

void ReportOutOfMemory(const char* operation, int line) {
    // The error is put on the stack first, because the box gets an empty text and shows what the
    // stack holds.
    err_set_error(kOutOfMemory, operation, __FILE__, line);
    CheckError(nullptr, CString(), kTreeNodeCaption, TRUE, kErrorBox, FALSE);
}

void Report(const CTreeNode& node, const CString& text, bool withErrorStack) {
    CheckError(node.m_pOwner, text, kTreeNodeCaption, withErrorStack ? TRUE : FALSE, kErrorBox,
               FALSE);
}

// The node's session when it is connected; null after the internal check.
nodelink_session* ConnectedSession(CTreeNode& node) {
    GUI_ASSERT_RET(node.IsConnected(), nullptr);
    return node.GetConnection()->m_session;
}

bool SupportsRollbackDefaults(const CTreeNode& node) {
    CCommunication* connection = node.GetConnection();
    // Versions are compared as whole thousandths, so tiny floating point differences do not count.
    // The limit itself is not enough: were it 2.5, a host at 2.5 (2500) would not qualify and one
    // at 2.501 (2501) would. A node without a connection does not qualify either.
    return connection != nullptr && std::lround(connection->m_remoteVersion * 1000) >
                                        std::lround(kRollbackDefaultsVersion * 1000);
}

struct StoredEntry {
    uint32_t kind = 0;
    std::string name;
};

// The host's stored objects (or containers) of a kind; false when there is
// no enumeration.
bool ListStored(nodelink_session* session, uint32_t kind, bool containers,
                std::vector<StoredEntry>& entries) {
    // Opening the enumeration is the step run through RunBlocking; the entries are then read
    // directly. Containers and objects have their own next and close functions, which must not be
    // mixed.
    stored_object_search_context* enumeration = ui::RunBlocking([&] {
        return containers ? nodelink_init_stored_container_enum(session, kind)
                          : nodelink_init_stored_object_enum(session, kind);
    });
    if (enumeration == nullptr) return false;
    if (containers) {
        while (nodelink_stored_container* entry = nodelink_get_next_stored_container(enumeration)) {
            // The name is copied into the entry's own string, so the library's record can be freed
            // within the loop. A missing name becomes an empty one.
            entries.push_back({entry->object_type, entry->name != nullptr ? entry->name : ""});
            nodelink_free_buffer(entry);
        }
        nodelink_close_stored_container_enum(enumeration);
    } else {
        while (nodelink_stored_object* entry = nodelink_get_next_stored_object(enumeration)) {
            entries.push_back(
                {entry->object_type, entry->object_name != nullptr ? entry->object_name : ""});
            nodelink_free_buffer(entry);
        }
        nodelink_close_stored_object_enum(enumeration);
    }
    return true;
}

nodelink_object_request* NewRefs(size_t count) {
    // Gives null when memory runs out instead of throwing, which the callers test. The zero fill
    // leaves unused names null, so that FreeObjArray can go over them. The array has to be
    // released with delete[], as that method does.
    auto* refs = new (std::nothrow) nodelink_object_request[count];
    if (refs != nullptr) std::memset(refs, 0, sizeof(nodelink_object_request) * count);
    return refs;
}

// A heap copy of the name (freed by FreeObjArray); false when out of memory.
bool SetRef(nodelink_object_request& ref, const StoredEntry& entry) {
    ref.object_type = entry.kind;
    ref.object_name = strdup(entry.name.c_str());
    return ref.object_name != nullptr;
}

// Fetches a container into a new local directory, appended to `dirs`.
bool RetrieveContainer(nodelink_session* session, const nodelink_object_request& ref,
                       wxArrayString& dirs) {
    char local[NODELINK_CONTAINER_DIR_SIZE] = {};
    // The directory is appended only after a successful fetch, so the list grows in step with the
    // references that have a copy.
    if (!ui::RunBlocking([&] { return nodelink_retrieve_container(session, &ref, local); }))
        return false;
    dirs.Add(CStringU(local));
    return true;
}

bool StoreContainer(nodelink_session* session, const nodelink_object_request& ref,
                    const CString& dir) {
    // Kept in a local so that the characters handed to the library stay alive through the blocking
    // call.
    std::string path = Utf8(dir);
    return ui::RunBlocking([&] { return nodelink_store_container(session, &ref, path.c_str()); }) ==
           1;
}

bool RetrieveObject(nodelink_session* session, const nodelink_object_request& ref, char*& buffer,
                    int& size) {
    // Cleared first, so a failed call leaves no old pointer behind. A buffer that does arrive
    // belongs to the caller, who gives it back with nodelink_free_object_buf.
    buffer = nullptr;
    size = 0;
    return ui::RunBlocking(
               [&] { return nodelink_retrieve_object(session, &ref, &buffer, &size); }) == 1;
}

bool StoreObject(nodelink_session* session, const nodelink_object_request& ref, const char* buffer,
                 int size) {
    return ui::RunBlocking([&] { return nodelink_store_object(session, &ref, buffer, size); }) == 1;
}

// A QMT template's object buffer kept as a local configuration file.
bool KeepTemplateFile(conf_handle* handle, const char* buffer, int size, const CString& source,
                      CString& path) {
    if (!GuiUniqueName(path,
                       CString::Format("__em_node_propagate_templates_%s.cf", FileNamePart(source)),
                       TRUE))
        return false;
    // The copy is made by length and adds the closing zero that the next call relies on, as it is
    // given no size. A null buffer becomes an empty text.
    std::string text(buffer != nullptr ? buffer : "", buffer != nullptr ? size : 0);
    if (conf_read_buffer_to_handle(handle, text.c_str()) != 1 ||
        conf_write(handle, Utf8(path).c_str()) != 1) {
        // The caller lists a path only on success, so on failure the file has to be removed here.
        GuiDeletePlainFile(path);
        return false;
    }
    return true;
}

// The configuration handle of the templates; freed on every path.
struct ConfHandle {
    ConfHandle() {
        // A failed allocation shows as a null handle, which users test before the first read.
        if (conf_allocate_handle(&handle) != 1) handle = nullptr;
    }
    ~ConfHandle() {
        if (handle != nullptr) conf_free_handle(&handle);
    }
    // Not copyable: two copies would free the same handle twice.
    ConfHandle(const ConfHandle&) = delete;
    ConfHandle& operator=(const ConfHandle&) = delete;
    conf_handle* handle = nullptr;
};

// The local copies of one SetNodeProperties kind, deleted on every path.
struct LocalCopies {
    // One destructor serves the three kinds that make copies, since members a kind does not use
    // stay null or empty. The count has to match the filled part of refs. A Get method that fails
    // cleans up after itself and leaves nothing here to free twice.
    ~LocalCopies() {
        CTreeNode::FreeObjArray(refs, count);
        GuiDeleteFileList(paths);
        CTreeNode::FreeMLArray(buffers);
    }
    nodelink_object_request* refs = nullptr;
    int count = 0;
    wxArrayString paths;
    std::vector<char*> buffers;
};

}  // namespace

CNodePropertySet::~CNodePropertySet() = default;

CSheetPropertySet::CSheetPropertySet(std::unique_ptr<CTreeNodePropSheet> sheet)
    : m_sheet(std::move(sheet)) {}

// Defined here, where the sheet's full type is included, because destroying the unique_ptr needs
// it.
CSheetPropertySet::~CSheetPropertySet() = default;

namespace {
CTreeNodePropSheet* SheetOf(CNodePropertySet& set) {
    // A property set need not hold a sheet; the Save methods then return FALSE before they touch
    // the target.
    CTreeNodePropSheet* sheet = set.Sheet();
    GUI_ASSERT_RET(sheet != nullptr, nullptr);
    return sheet;
}
}  // namespace

BOOL CSheetPropertySet::SaveScheduler(CNodePropertySet& source) {
    CTreeNodePropSheet* from = SheetOf(source);
    // The source's scheduler page must already hold a configuration; nothing is loaded for it
    // here.
    if (from == nullptr || from->SchedPage().GetConfHandle() == nullptr) return FALSE;
    CAdminNodePropPage_Sched& page = m_sheet->SchedPage();
    // The target's page takes over the source's configuration and then sends it to its own host.
    // If the first step fails, nothing is sent.
    return page.ChangeDefaultCF(from->SchedPage().GetConfHandle()) && page.SetServerConfOnServer();
}

BOOL CSheetPropertySet::SaveEmail(CNodePropertySet& source) {
    CTreeNodePropSheet* from = SheetOf(source);
    if (from == nullptr || from->EmailPage().GetConfHandle() == nullptr) return FALSE;
    CAdminNodePropPage_EmailConfig& page = m_sheet->EmailPage();
    // Same order as for the scheduler: take over the configuration, and send it only if that
    // worked.
    return page.ChangeDefaultCF(from->EmailPage().GetConfHandle()) &&
           page.EmailSaveDefaultsOnServer();
}

BOOL CSheetPropertySet::SaveUsers(CNodePropertySet& source) {
    CTreeNodePropSheet* from = SheetOf(source);
    if (from == nullptr) return FALSE;
    CVirtualUsersStorage& users = from->VirtualUsersPage().Storage();
    CAdminNodePropPage_VU& page = m_sheet->VirtualUsersPage();
    // The target's page works on the source's list from here until ReturnUsers. No return may come
    // in between, or the page would be left with a list that is not its own.
    page.ChangeUsers(users.Users(), users.Count());
    BOOL saved = page.SetUsers();
    // The list stays the source's, whatever the save did.
    page.ReturnUsers();
    return saved;
}

BOOL CSheetPropertySet::SaveRules(CNodePropertySet& source) {
    CTreeNodePropSheet* from = SheetOf(source);
    if (from == nullptr) return FALSE;
    // Rules travel as a file: the target's page saves from the source page's local security file.
    return m_sheet->RulesPage().SaveRulesFrom(from->RulesPage().Storage().m_local_security_file);
}

// The third text is null for the kinds that need no controller. It has to agree with
// NeedsController, because SetNodeProperties logs this text for a kind it passes over without
// testing it for null.
PropagationTexts PropagationTextsOf(int kind) {
    switch (kind) {
        case MANAGE_SCHEDULER:
            return {"saving scheduler properties.", "error in saving scheduler properties.",
                    "Scheduler properties are not saved on an Edge only."};
        case MANAGE_EMAIL_CONFIGURATION:
            return {"saving email configuration.", "error in saving email configuration.",
                    "Email configuration properties are not saved on an Edge only."};
        case MANAGE_USER_DEFINITION:
            return {"saving user definition.", "error in saving user definition.", nullptr};
        case MANAGE_RULES:
            return {"saving rules.", "error in saving rules.", nullptr};
        case MANAGE_CONTAINER_COMMON:
            return {"saving containers.", "error in saving containers.",
                    "Containers are not saved on an Edge only."};
        case MANAGE_TEMPLATE_COMMON:
            return {"saving templates.", "error in saving templates.",
                    "Templates are not saved on an Edge only."};
        case MANAGE_DEFAULTS_COMMON:
            return {"saving defaults.", "error in saving defaults.",
                    "Defaults are not saved on an Edge only."};
        default:
            return {nullptr, nullptr, nullptr};
    }
}

CString PropagationLogLine(const CString& target, const CString& text) {
    // For target "hostB" and the rules this gives "hostB:  saving rules."
    return target + ":  " + text;
}

// ---- The property set ------------------------------------------------------

BOOL CTreeNode::GetNodeProperties(wxWindow* parent) {
    if (m_kind != kNodeHost) {
        new_dbg_str(kConsoleTraceMask, "CTreeNode::GetNodeProperties: not a host\n");
        return FALSE;
    }
    GUI_ASSERT_RET(IsConnected(), FALSE);
    CString title =
        wxString::Format(" Propagate Wizard - Host [%s] - %s", m_name, GetProductName());
    // The old set goes before the new one is built, so a failure further down leaves the node
    // without a set.
    DeleteNodeProperties();
    std::unique_ptr<CTreeNodePropSheet> sheet(new (std::nothrow) CTreeNodePropSheet(title, parent));
    // The sheet's ownership moves into the set below, so this plain pointer is what reaches it
    // afterwards.
    CTreeNodePropSheet* built = sheet.get();
    std::unique_ptr<CSheetPropertySet> set;
    if (built != nullptr) set.reset(new (std::nothrow) CSheetPropertySet(std::move(sheet)));
    if (set == nullptr) {
        ReportOutOfMemory("CTreeNode::GetNodeProperties", __LINE__);
        return FALSE;
    }
    built->SetNode(this);
    built->SetPropagateMode(1);
    built->AddPages();
    // Stored last, so that GetPropertySet does not hand out a sheet that still lacks its node, its
    // mode or its pages.
    m_propertySet = std::move(set);
    return TRUE;
}

void CTreeNode::DeleteNodeProperties() {
    m_propertySet.reset();
}

void CTreeNode::SetPropertySet(std::unique_ptr<CNodePropertySet> set) {
    m_propertySet = std::move(set);
}

// Leaves the node with one connection, which it owns: a shared one is let go and the ownership
// flag is raised.
void CTreeNode::AdoptConnection(std::unique_ptr<CCommunication> connection) {
    m_connection = std::move(connection);
    m_sharedConnection.reset();
    m_ownsConnection = 1;
}

// ---- Applying the kinds ----------------------------------------------------

namespace {

// One kind on the target: TRUE when it was applied or needs nothing.
BOOL ApplyKind(CTreeNode& target, CTreeNode& source, int kind) {
    // Dereferenced without a test, because SetNodeProperties has checked both sets before its
    // loop.
    CNodePropertySet& to = *target.GetPropertySet();
    CNodePropertySet& from = *source.GetPropertySet();
    switch (kind) {
        case MANAGE_SCHEDULER:
            return to.SaveScheduler(from);
        case MANAGE_EMAIL_CONFIGURATION:
            return to.SaveEmail(from);
        case MANAGE_USER_DEFINITION:
            return to.SaveUsers(from);
        case MANAGE_RULES:
            return to.SaveRules(from);
        case MANAGE_CONTAINER_COMMON: {
            // The local copies live until this block is left, so they are there during
            // SetContainers and are deleted whether it succeeds or not.
            LocalCopies copies;
            if (!source.GetContainers(&copies.refs, copies.paths, copies.count)) return FALSE;
            // A source that has no containers counts as success, and the target is not called.
            return copies.count < 1 ||
                   target.SetContainers(copies.refs, copies.paths, copies.count);
        }
        case MANAGE_TEMPLATE_COMMON: {
            LocalCopies copies;
            if (!source.GetTemplates(&copies.refs, copies.paths, copies.count)) return FALSE;
            return copies.count < 1 || target.SetTemplates(copies.refs, copies.paths, copies.count);
        }
        case MANAGE_DEFAULTS_COMMON: {
            LocalCopies copies;
            // These references carry a kind and no name, so they own no memory. The directories
            // and buffers that belong to them are held by copies.
            nodelink_object_request containers[kMaxDefaults] = {};
            nodelink_object_request objects[kMaxDefaults] = {};
            std::vector<int> lengths;
            int dirCount = 0;
            int bufferCount = 0;
            if (!source.GetDefaults(containers, copies.paths, dirCount, objects, copies.buffers,
                                    lengths, bufferCount))
                return FALSE;
            if (dirCount < 1 && bufferCount < 1) return TRUE;
            return target.SetDefaults(containers, copies.paths, dirCount, objects, copies.buffers,
                                      lengths, bufferCount);
        }
        default:
            return TRUE;
    }
}

// Kinds a host without the controller component does not take.
bool NeedsController(int kind) {
    // User definitions and rules go to any host; the other kinds are passed over on a host without
    // the controller component.
    return kind != MANAGE_USER_DEFINITION && kind != MANAGE_RULES;
}

}  // namespace

BOOL CTreeNode::SetNodeProperties(CTreeNode* source, int kinds, wxArrayString& log) {
    GUI_ASSERT_RET(
        source != nullptr && source->GetPropertySet() != nullptr && GetPropertySet() != nullptr,
        FALSE);
    log.Clear();
    // The order comes from the table and not from the mask: kinds merely says which entries to
    // take. With the bits for users and rules set, the other entries are skipped and leave no log
    // line.
    for (int kind : kPropagationOrder) {
        if ((kinds & kind) == 0) continue;
        PropagationTexts texts = PropagationTextsOf(kind);
        if (NeedsController(kind) && !GetComponentFlag2()) {
            log.Add(PropagationLogLine(m_name, texts.edgeOnly));
            // A kind the target does not take is logged but is no failure; the kinds after it
            // still run.
            continue;
        }
        log.Add(PropagationLogLine(m_name, texts.saving));
        // The first failure ends the run, with the error as the last line of the log. Kinds
        // applied before it stay on the target; nothing is taken back.
        if (!ApplyKind(*this, *source, kind)) {
            log.Add(PropagationLogLine(m_name, texts.error));
            return FALSE;
        }
    }
    return TRUE;
}

// ---- Containers --------------------------------------------------------------

BOOL CTreeNode::GetContainers(nodelink_object_request** refs, wxArrayString& dirs, int& count) {
    *refs = nullptr;
    // The results are emptied before the first check, so the caller can clean up after any return.
    dirs.Clear();
    count = 0;
    nodelink_session* session = ConnectedSession(*this);
    if (session == nullptr) return FALSE;
    std::vector<StoredEntry> entries;
    // No enumeration and an empty one are treated alike: success with a count of 0.
    if (!ListStored(session, VX_CONTAINER_COMMON, true, entries) || entries.empty()) return TRUE;
    nodelink_object_request* made = NewRefs(entries.size());
    if (made == nullptr) {
        ReportOutOfMemory("CTreeNode::GetContainers", __LINE__);
        return FALSE;
    }
    int filled = 0;
    // Undoes what was made so far. The caller's refs pointer is still null at that point, since it
    // is set only after the whole loop has succeeded, so the array is freed here and not a second
    // time by the caller.
    auto fail = [&](bool outOfMemory, const CString& name) {
        if (outOfMemory)
            ReportOutOfMemory("CTreeNode::GetContainers", __LINE__);
        else
            Report(*this, Text("Error in retrieving container [%s].", name), true);
        FreeObjArray(made, filled);
        GuiDeleteFileList(dirs);
        dirs.Clear();
        return FALSE;
    };
    for (const StoredEntry& entry : entries) {
        // Counted before it is filled, so that a failure frees this reference too. If the third
        // container does not arrive, filled is 3 while dirs has 2 entries, and both are cleaned
        // up.
        nodelink_object_request& ref = made[filled++];
        if (!SetRef(ref, entry)) return fail(true, CString());
        if (!RetrieveContainer(session, ref, dirs)) return fail(false, Name(entry.name.c_str()));
    }
    *refs = made;
    count = filled;
    return TRUE;
}

BOOL CTreeNode::SetContainers(const nodelink_object_request* refs, const wxArrayString& dirs,
                              int count) {
    // Nothing to store is a success, and no connection is needed for it.
    if (refs == nullptr || count < 1) return TRUE;
    nodelink_session* session = ConnectedSession(*this);
    if (session == nullptr) return FALSE;
    // The directory at an index belongs to the reference at the same index; spare directories at
    // the end do no harm, missing ones would be read past the end.
    GUI_ASSERT_RET(static_cast<int>(dirs.size()) >= count, FALSE);
    for (int i = 0; i < count; ++i) {
        CString name = Name(refs[i].object_name);
        // Checked one reference at a time, so containers ahead of an improper one have already
        // been stored and stay on the host.
        if (refs[i].object_type != VX_CONTAINER_COMMON) {
            Report(*this,
                   Text("Container storing failed on container [%s].Container type [%s] is "
                        "invalid \n",
                        name, GetStoredObjectTitle(refs[i].object_type)),
                   true);
            return FALSE;
        }
        if (!StoreContainer(session, refs[i], dirs[i])) {
            Report(*this, Text("Container storing failed on container [%s]\n", name), true);
            return FALSE;
        }
    }
    return TRUE;
}

// ---- Templates -----------------------------------------------------------------

BOOL CTreeNode::GetTemplates(nodelink_object_request** refs, wxArrayString& paths, int& count) {
    *refs = nullptr;
    paths.Clear();
    count = 0;
    nodelink_session* session = ConnectedSession(*this);
    if (session == nullptr) return FALSE;
    std::vector<StoredEntry> qmt;
    std::vector<StoredEntry> j5;
    // The component flags decide which kinds are asked for. A list that cannot be read stays empty
    // and adds nothing to the total.
    if (GetComponentFlag2()) ListStored(session, VX_TEMPLATE_COMMON, false, qmt);
    if (GetComponentFlag20()) ListStored(session, VX_J5_TEMPLATE_COMMON, false, j5);
    size_t total = qmt.size() + j5.size();
    if (total == 0) return TRUE;
    // One array holds both kinds, QMT first. With 2 QMT and 3 J5 templates, indexes 0 and 1 go
    // with files and 2 to 4 with directories in the same path list; SetTemplates tells them apart
    // by object type.
    nodelink_object_request* made = NewRefs(total);
    if (made == nullptr) {
        ReportOutOfMemory("CTreeNode::GetTemplates", __LINE__);
        return FALSE;
    }
    int filled = 0;
    // Reports, then frees the references made so far and deletes the files and directories already
    // fetched, so a failed call leaves no local copies.
    auto fail = [&](const CString& text, bool withErrorStack) {
        Report(*this, text, withErrorStack);
        FreeObjArray(made, filled);
        GuiDeleteFileList(paths);
        paths.Clear();
        return FALSE;
    };
    // Reported without the error stack, because the fault is in the listed type and not in a
    // library call.
    auto improper = [&](const StoredEntry& entry) {
        return fail(Text("Error in retrieving template [%s].Improper object type [%s].",
                         Name(entry.name.c_str()), GetStoredObjectTitle(entry.kind)),
                    false);
    };
    auto retrieving = [&](const StoredEntry& entry) {
        return fail(Text("Error in retrieving template [%s].", Name(entry.name.c_str())), true);
    };
    for (const StoredEntry& entry : qmt) {
        nodelink_object_request& ref = made[filled++];
        if (!SetRef(ref, entry)) {
            ReportOutOfMemory("CTreeNode::GetTemplates", __LINE__);
            return fail(CString(), false);
        }
        if (entry.kind != VX_TEMPLATE_COMMON) return improper(entry);
        // A handle of its own: a handle reads sections on top of what it
        // holds, so one template would carry the one before.
        ConfHandle handle;
        if (handle.handle == nullptr) return fail("Error in allocating configuration handle", true);
        char* buffer = nullptr;
        int size = 0;
        if (!RetrieveObject(session, ref, buffer, size)) return retrieving(entry);
        CString path;
        bool kept = KeepTemplateFile(handle.handle, buffer, size, m_name, path);
        // The content is in the file by now, or has failed to get there, so the buffer is released
        // before either outcome is acted on.
        nodelink_free_object_buf(buffer);
        if (!kept) return retrieving(entry);
        // Added only once the file is complete, which keeps the path at the same index as its
        // reference.
        paths.Add(path);
    }
    for (const StoredEntry& entry : j5) {
        nodelink_object_request& ref = made[filled++];
        if (!SetRef(ref, entry)) {
            ReportOutOfMemory("CTreeNode::GetTemplates", __LINE__);
            return fail(CString(), false);
        }
        if (entry.kind != VX_J5_TEMPLATE_COMMON) return improper(entry);
        // Appends the new directory to paths itself, so no separate Add follows.
        if (!RetrieveContainer(session, ref, paths)) return retrieving(entry);
    }
    *refs = made;
    count = filled;
    return TRUE;
}

BOOL CTreeNode::SetTemplates(const nodelink_object_request* refs, const wxArrayString& paths,
                             int count) {
    if (refs == nullptr || count < 1) return TRUE;
    nodelink_session* session = ConnectedSession(*this);
    if (session == nullptr) return FALSE;
    GUI_ASSERT_RET(static_cast<int>(paths.size()) >= count, FALSE);
    for (int i = 0; i < count; ++i) {
        const nodelink_object_request& ref = refs[i];
        CString name = Name(ref.object_name);
        if (ref.object_type == VX_J5_TEMPLATE_COMMON) {
            // A J5 template has no place on a QMT controller.
            if (GetComponentFlag2()) continue;
            if (!StoreContainer(session, ref, paths[i])) {
                Report(*this, Text("Template storing failed on template [%s]\n", name), true);
                return FALSE;
            }
        } else if (ref.object_type == VX_TEMPLATE_COMMON) {
            // Made anew for each template, for the reason given in GetTemplates.
            ConfHandle handle;
            if (handle.handle == nullptr) {
                Report(*this, "Error in allocating configuration handle", true);
                return FALSE;
            }
            char* buffer = nullptr;
            int length = 0;
            // The file is read into the handle and written out again as a buffer, which is the
            // form the host takes. That buffer comes from the configuration library and goes back
            // to it, not to nodelink.
            if (conf_read_file_to_handle(handle.handle, Utf8(paths[i]).c_str()) != 1 ||
                conf_write_buffer(handle.handle, &buffer, &length) != 1) {
                Report(
                    *this,
                    Text("Template storing failed on template [%s].Configuration error.\n", name),
                    true);
                return FALSE;
            }
            // The result is kept so that the buffer can be freed before a failure returns.
            bool stored = StoreObject(session, ref, buffer, length);
            conf_free_buffer(&buffer);
            if (!stored) {
                Report(
                    *this,
                    Text("Template storing failed on template [%s].Client-Server error:\n", name),
                    true);
                return FALSE;
            }
        } else {
            Report(*this,
                   Text("Template storing failed on template [%s].Improper object type [%s].", name,
                        GetStoredObjectTitle(ref.object_type)),
                   false);
            return FALSE;
        }
    }
    return TRUE;
}

// ---- Defaults ------------------------------------------------------------------

BOOL CTreeNode::GetDefaults(nodelink_object_request* containers, wxArrayString& dirs, int& dirCount,
                            nodelink_object_request* objects, std::vector<char*>& buffers,
                            std::vector<int>& lengths, int& bufferCount) {
    dirs.Clear();
    buffers.clear();
    lengths.clear();
    dirCount = 0;
    bufferCount = 0;
    // The caller's two arrays must have room for kMaxDefaults entries. That is enough because each
    // is filled from at most two kinds, the defaults and the rollback defaults.
    for (int i = 0; i < kMaxDefaults; ++i) {
        containers[i] = {};
        objects[i] = {};
    }
    nodelink_session* session = ConnectedSession(*this);
    if (session == nullptr) return FALSE;
    // This is the source's version; SetDefaults asks the same about the target, so rollback
    // defaults travel only when both hosts support them.
    bool rollback = SupportsRollbackDefaults(*this);
    auto fail = [&](const char* text) {
        Report(*this, text, true);
        GuiDeleteFileList(dirs);
        dirs.Clear();
        dirCount = 0;
        // Also empties the list, so the caller's own cleanup does not free these buffers again.
        FreeMLArray(buffers);
        lengths.clear();
        bufferCount = 0;
        return FALSE;
    };
    // Defaults the source does not have are not carried: only what it has
    // travels, each reference beside its copy.
    auto fetchContainer = [&](uint32_t kind) {
        // Defaults are asked for by kind alone, without a name.
        nodelink_object_request ref{kind, nullptr};
        int exists = 0;
        if (ui::RunBlocking([&] { return nodelink_is_container(session, &ref, &exists); }) != 1)
            return false;
        // A container the host does not have is a success and takes no index.
        if (!exists) return true;
        if (!RetrieveContainer(session, ref, dirs)) return false;
        // The directory was appended just before, so both lists grow together. If the host has
        // only the rollback container, it lands at index 0 in both and dirCount is 1.
        containers[dirCount++] = ref;
        return true;
    };
    auto fetchObject = [&](uint32_t kind) {
        nodelink_object_request ref{kind, nullptr};
        char* buffer = nullptr;
        int size = 0;
        if (!RetrieveObject(session, ref, buffer, size)) {
            // Objects are fetched without asking first whether they exist, so the error text has
            // to tell a missing one from a real failure. The stack is then cleared, or the
            // expected error would turn up in a later report.
            if (!HostLacksObject()) return false;
            err_clear_error_stack();
            return true;
        }
        objects[bufferCount++] = ref;
        buffers.push_back(buffer);
        lengths.push_back(size);
        return true;
    };
    if (GetComponentFlag20()) {
        // The first failure ends the fetch, and fail discards what was already collected, so the
        // caller gets the complete set or nothing.
        if (!fetchContainer(VX_J5_DEFAULTS_COMMON))
            return fail("Error in retrieving distribution defaults.");
        if (rollback && !fetchContainer(VX_ROLLBACK_DEFAULTS_COMMON))
            return fail("Error in retrieving distribution rollback defaults.");
    }
    if (GetComponentFlag2()) {
        if (!fetchObject(VX_DEFAULTS_COMMON))
            return fail("Error in retrieving replication defaults.");
        if (rollback && !fetchObject(VX_ROLLBACK_DEFAULTS_COMMON))
            return fail("Error in retrieving rollback defaults.");
    }
    return TRUE;
}

BOOL CTreeNode::SetDefaults(const nodelink_object_request* containers, const wxArrayString& dirs,
                            int dirCount, const nodelink_object_request* objects,
                            const std::vector<char*>& buffers, const std::vector<int>& lengths,
                            int bufferCount) {
    if (dirCount < 1 && bufferCount < 1) return TRUE;
    // Guards the caller's fixed arrays, which have kMaxDefaults entries each.
    GUI_ASSERT_RET(dirCount <= kMaxDefaults && bufferCount <= kMaxDefaults, FALSE);
    GUI_ASSERT_RET(static_cast<int>(dirs.size()) >= dirCount &&
                       static_cast<int>(buffers.size()) >= bufferCount &&
                       static_cast<int>(lengths.size()) >= bufferCount,
                   FALSE);
    nodelink_session* session = ConnectedSession(*this);
    if (session == nullptr) return FALSE;
    bool rollback = SupportsRollbackDefaults(*this);
    auto storeFailed = [&](uint32_t kind) {
        Report(*this,
               Text("Defaults storing failed on defaults type [%s].\n", GetStoredObjectTitle(kind)),
               true);
        return FALSE;
    };
    // Containers and buffers are tied to different components. What the target has no component
    // for is passed over without a log line, and the result is still TRUE.
    if (GetComponentFlag20()) {
        for (int i = 0; i < dirCount; ++i) {
            uint32_t kind = containers[i].object_type;
            // A target whose version is too low does not get the rollback defaults, while the
            // ordinary ones in the same list are still stored.
            if (kind == VX_ROLLBACK_DEFAULTS_COMMON && !rollback) continue;
            if (kind != VX_J5_DEFAULTS_COMMON && kind != VX_ROLLBACK_DEFAULTS_COMMON) {
                Report(*this,
                       Text("Distribution defaults storing failed on improper object type "
                            "[%s].\n",
                            GetStoredObjectTitle(kind)),
                       false);
                return FALSE;
            }
            if (!StoreContainer(session, containers[i], dirs[i])) return storeFailed(kind);
        }
    }
    if (GetComponentFlag2()) {
        for (int i = 0; i < bufferCount; ++i) {
            uint32_t kind = objects[i].object_type;
            if (kind == VX_ROLLBACK_DEFAULTS_COMMON && !rollback) continue;
            if (kind != VX_DEFAULTS_COMMON && kind != VX_ROLLBACK_DEFAULTS_COMMON) {
                // Unlike in the container loop, an unexpected kind is only traced here and the
                // loop goes on.
                new_dbg_str(kConsoleTraceMask, "CTreeNode::SetDefaults: kind %u skipped\n", kind);
                continue;
            }
            GUI_ASSERT_RET(buffers[i] != nullptr, FALSE);
            if (!StoreObject(session, objects[i], buffers[i], lengths[i])) return storeFailed(kind);
        }
    }
    return TRUE;
}

// ---- Freeing ---------------------------------------------------------------------

void CTreeNode::FreeObjArray(nodelink_object_request* refs, int count) {
    if (refs == nullptr) return;
    // The names come from strdup and the array from new[], so each needs its own way of freeing.
    // The count may be lower than the array's size after a failure; names beyond it were not set.
    for (int i = 0; i < count; ++i) free(const_cast<char*>(refs[i].object_name));
    delete[] refs;
}

void CTreeNode::FreeMLArray(std::vector<char*>& buffers) {
    for (char* buffer : buffers) {
        // These buffers were allocated by the nodelink library, so they go back through its own
        // function and not through free.
        if (buffer != nullptr) nodelink_free_object_buf(buffer);
    }
    buffers.clear();
}
