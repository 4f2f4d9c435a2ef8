#include "core/joblists/executive_summary_model.h"

#include "baselib.h"
#include "core/controls/tooltip_markup.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/shell/ml_lists.h"
#include "keytables.h"

namespace {

enum SummaryKey : int32_t {
    kLastArchivedId = 52,
    kFatherId = 76,
    kFatherState = 77,
    kFatherStage = 78,
    kFatherTransferredFiles = 79,
    kFatherFilesToTransfer = 80,
    kFatherRetries = 81,
    kFatherPossibleRetries = 82,
    kFatherMessage = 83,
    kFatherKind = 84,
    kEdgeIds = 101,
    kEdgeNames = 102,
    kEdgeStates = 103,
    kEdgeStages = 104,
    kEdgeTransferredFiles = 105,
    kEdgeFilesToTransfer = 106,
    kEdgeRetries = 107,
    kEdgePossibleRetries = 108,
    kEdgeMessages = 109,
};

bool ReadText(conf_handle* handle, int32_t key, CString& value) {
    char* read = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &read)) return false;
    value = CString::FromUTF8(read != nullptr ? read : "");
    return true;
}

bool ReadNumber(conf_handle* handle, int32_t key, int& value) {
    int32_t read = 0;
    if (!conf_get_int_field_by_const(handle, key, &read)) return false;
    value = read;
    return true;
}

bool ReadTexts(conf_handle* handle, int32_t key, CStringArray& values) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return false;
    Copy_ml_to_CStringArray(list, values);
    return true;
}

bool ReadNumbers(conf_handle* handle, int32_t key, std::vector<int>& values) {
    int32_t* list = nullptr;
    int32_t count = 0;
    if (!conf_get_ml_int_field_by_const(handle, key, &list, &count)) return false;
    values.clear();
    IntArray_to_CArray(list, count, values);
    return true;
}

int At(const std::vector<int>& values, size_t index) {
    return index < values.size() ? values[index] : 0;
}

CString At(const CStringArray& values, size_t index) {
    return index < values.size() ? values[index] : CString();
}

CString Utf8(const char* text) {
    return CString::FromUTF8(text != nullptr ? text : "");
}

}  // namespace

BOOL ReadExecutiveSummary(conf_handle* handle, ExecutiveSummaryData& data) {
    SummaryNode& father = data.father;
    const bool read = handle != nullptr && ReadText(handle, kLastArchivedId, data.lastArchivedId) &&
                      ReadText(handle, kFatherId, father.id) &&
                      ReadText(handle, kFatherMessage, father.message) &&
                      ReadNumber(handle, kFatherState, father.state) &&
                      ReadNumber(handle, kFatherStage, father.stage) &&
                      ReadNumber(handle, kFatherTransferredFiles, father.transferredFiles) &&
                      ReadNumber(handle, kFatherFilesToTransfer, father.filesToTransfer) &&
                      ReadNumber(handle, kFatherRetries, father.retries) &&
                      ReadNumber(handle, kFatherPossibleRetries, father.possibleRetries) &&
                      ReadNumber(handle, kFatherKind, father.kind) &&
                      ReadTexts(handle, kEdgeIds, data.edgeIds) &&
                      ReadTexts(handle, kEdgeNames, data.edgeNames) &&
                      ReadNumbers(handle, kEdgeStates, data.edgeStates) &&
                      ReadNumbers(handle, kEdgeStages, data.edgeStages) &&
                      ReadNumbers(handle, kEdgeTransferredFiles, data.edgeTransferredFiles) &&
                      ReadNumbers(handle, kEdgeFilesToTransfer, data.edgeFilesToTransfer) &&
                      ReadNumbers(handle, kEdgeRetries, data.edgeRetries) &&
                      ReadNumbers(handle, kEdgePossibleRetries, data.edgePossibleRetries) &&
                      ReadTexts(handle, kEdgeMessages, data.edgeMessages);
    return read ? TRUE : FALSE;
}

SummaryTree BuildSummaryTree(const ExecutiveSummaryData& data) {
    SummaryTree tree;
    tree.root = data.father;
    tree.root.name.clear();
    if (tree.root.kind != kSummaryDistributionKind) return tree;
    for (size_t i = 0; i < data.edgeIds.size(); ++i) {
        SummaryNode edge;
        edge.id = data.edgeIds[i];
        edge.name = At(data.edgeNames, i);
        edge.state = At(data.edgeStates, i);
        edge.stage = At(data.edgeStages, i);
        edge.transferredFiles = At(data.edgeTransferredFiles, i);
        edge.filesToTransfer = At(data.edgeFilesToTransfer, i);
        edge.retries = At(data.edgeRetries, i);
        edge.possibleRetries = At(data.edgePossibleRetries, i);
        edge.message = At(data.edgeMessages, i);
        edge.kind = kSummaryEdgeKind;
        tree.edges.push_back(edge);
    }
    return tree;
}

CString SummaryNodeLabel(const SummaryNode& node) {
    return node.name.IsEmpty() ? node.id : node.name;
}

int SummaryNodeImage(int kind) {
    if ((kind & (0x04 | 0x20 | 0x40)) != 0) return 3;
    if (kind == kSummaryDistributionKind) return 2;
    return -1;
}

SummaryNodeLooks SummaryNodeLooksOf(const SummaryNode& node) {
    SummaryNodeLooks looks;
    const bool failed = node.state == 4 || node.state == 5;
    const bool retried = node.retries > 0;
    looks.bold = failed || retried;
    looks.coloured = looks.bold;
    looks.background = failed ? kSummaryFailedColour : retried ? kSummaryRetriedColour : 0;
    return looks;
}

CString SummaryNodeTooltip(const SummaryNode& node) {
    const char* stage = node.kind == kSummaryDistributionKind ? enum_to_sprd_stage(node.stage)
                                                              : enum_to_core_j5_stage(node.stage);
    CString markup = CString::Format(
        "<ilst = %d><t = 1><b><ct = 0x0000FF>Job ID [%s]</b><br><ct = 0x00AA00><hr = "
        "100%%></ct><br> <b>Name:<t = 2></b>%s<br> <b>State:<t = 2></b>%s<br> <b>Stage:<t = "
        "2></b>%s<br>",
        GetJobStateImageIndex(node.state, 0, 0, 0), EscapeMarkup(node.id),
        EscapeMarkup(node.name.IsEmpty() ? CString("N.A.") : node.name),
        EscapeMarkup(Utf8(enum_to_state(node.state, 0))), EscapeMarkup(Utf8(stage)));
    AddToTooltip(markup, "Message", node.message, 1);
    AddToTooltip(markup, "Retries",
                 CString::Format("%d out of %d", node.retries, node.possibleRetries), 1);
    AddToTooltip(markup, "Transferred Files",
                 CString::Format("%d out of %d", node.transferredFiles, node.filesToTransfer), 1);
    return markup;
}
