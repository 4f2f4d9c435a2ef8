// The dialog templates of the new-job wizard's pages and their images.
#include <span>

#include "console_images.inc"
#include "jobdef/new_job_sheet.h"
#include "joblists/shared_dialogs.h"
#include "ui/resources.h"

namespace {

using ui::ControlKind;

// The side image takes the left of every page; the controls start after it.
constexpr int kLeft = 85;
// With kLeft at 85 the controls end at 290, which leaves 10 units free before the page's right
// edge at 300.
constexpr int kWidth = 205;
// All pages get this one size through Page(), so a new control has to fit into 300 by 160. The
// lowest one so far is the list in kEdges, which ends at 56 + 96 = 152.
constexpr int kPageWidth = 300;
constexpr int kPageHeight = 160;

// The number after the flag is the keyboard order. It counts up from 0 in row order, here and in
// the tables below, so a row inserted in the middle means renumbering those after it. The header
// and both texts have ids because CWizWelcome::OnInitDialog looks them up to reword them for the
// other edition.
constexpr ui::ControlSpec kWelcome[] = {
    {IDC_WIZ_WELCOME_HEADER,
     ControlKind::Static,
     "J-5 - Vantorix Spread Director",
     true,
     0,
     {kLeft, 7, kWidth, 20}},
    {IDC_WIZ_WELCOME_TEXT,
     ControlKind::Static,
     "Welcome to the new job wizard.\nIt leads you through the few choices that define a "
     "simple job between the Center and an Edge.",
     true,
     1,
     {kLeft, 34, kWidth, 40}},
    {IDC_WIZ_WELCOME_MORE,
     ControlKind::Static,
     "Everything else can be set in the job definition window that opens when the wizard "
     "is finished.\n\nPress Next to continue.",
     true,
     2,
     {kLeft, 80, kWidth, 50}},
};

// DDX_Radio starts at IDC_WIZ_UPLOAD and yields the position of the checked button, which
// CWizUpDown stores as the job type without mapping it. Upload, Download and Distribution must
// therefore stay in this order. Each explanation sits 12 units below its button and 12 to the
// right, for example 28 and 40 for Upload, but comes after all three buttons in keyboard order.
constexpr ui::ControlSpec kUpDown[] = {
    {IDC_WIZ_TYPE_HEADER,
     ControlKind::Static,
     "Distribution Job Type",
     true,
     0,
     {kLeft, 7, kWidth, 14}},
    // The radio buttons come one after the other in keyboard order: a
    // group ends at the first control that is not one.
    {IDC_WIZ_UPLOAD, ControlKind::AutoRadioButton, "&Upload", true, 1, {kLeft, 28, kWidth, 10}},
    {IDC_WIZ_DOWNLOAD,
     ControlKind::AutoRadioButton,
     "&Download",
     false,
     2,
     {kLeft, 60, kWidth, 10}},
    {IDC_WIZ_DISTRIBUTION,
     ControlKind::AutoRadioButton,
     "Di&stribution",
     false,
     3,
     {kLeft, 92, kWidth, 10}},
    {IDC_WIZ_UPLOAD_TEXT,
     ControlKind::Static,
     "Copy data from the Center to an Edge.",
     true,
     4,
     {kLeft + 12, 40, kWidth - 12, 16}},
    {IDC_WIZ_DOWNLOAD_TEXT,
     ControlKind::Static,
     "Copy data from an Edge to the Center.",
     true,
     5,
     {kLeft + 12, 72, kWidth - 12, 16}},
    {IDC_WIZ_DISTRIBUTION_TEXT,
     ControlKind::Static,
     "Copy data from the Center to several Edges at once.",
     true,
     6,
     {kLeft + 12, 104, kWidth - 12, 16}},
};

// Each label comes directly before its field in keyboard order, so that its mnemonic leads to that
// field, as in Windows dialogs. Labels with -1 cannot be looked up singly; the text, the note and
// the Edge label have ids because CWizDownSource rewords those three by id. The combo's height of
// 60 reaches over the rows below it, since in Windows dialog templates that height includes the
// dropped-down list.
constexpr ui::ControlSpec kDownSource[] = {
    {IDC_WIZ_DOWN_SOURCE_HEADER,
     ControlKind::Static,
     "Download Job",
     true,
     0,
     {kLeft, 7, kWidth, 14}},
    {IDC_WIZ_DOWN_SOURCE_TEXT,
     ControlKind::Static,
     "Enter login credentials to access the Edge.",
     true,
     1,
     {kLeft, 26, kWidth, 10}},
    {IDC_WIZ_DOWN_SOURCE_NOTE,
     ControlKind::Static,
     "Note: Edge can be a host name or IP address.",
     true,
     2,
     {kLeft, 38, kWidth, 10}},
    {IDC_WIZ_DOWN_EDGE_LABEL, ControlKind::Static, "&Edge:", true, 3, {kLeft, 56, 45, 8}},
    {IDC_WIZ_DOWN_EDGE, ControlKind::ComboBox, "", true, 4, {kLeft + 50, 54, 150, 60}},
    {-1, ControlKind::Static, "&User:", true, 5, {kLeft, 74, 45, 8}},
    {IDC_WIZ_DOWN_USER, ControlKind::Edit, "", true, 6, {kLeft + 50, 72, 150, 12}},
    {-1, ControlKind::Static, "&Password:", true, 7, {kLeft, 92, 45, 8}},
    {IDC_WIZ_DOWN_PASSWORD, ControlKind::PasswordEdit, "", true, 8, {kLeft + 50, 90, 150, 12}},
    {-1, ControlKind::Static, "D&omain:", true, 9, {kLeft, 110, 45, 8}},
    {IDC_WIZ_DOWN_DOMAIN, ControlKind::Edit, "", true, 10, {kLeft + 50, 108, 150, 12}},
    {IDC_WIZ_DOWN_USE_SSL, ControlKind::CheckBox, "Use &SSL", true, 11, {kLeft + 50, 126, 150, 10}},
};

// There is no browse button here, and CWizDownAdd names none to its base class. The instruction
// has no id of its own, so the page rewords all its children at once instead of looking this one
// up.
constexpr ui::ControlSpec kDownAdd[] = {
    {IDC_WIZ_DOWN_ADD_HEADER, ControlKind::Static, "Download Job", true, 0, {kLeft, 7, kWidth, 14}},
    {-1,
     ControlKind::Static,
     "Enter the directory on the Edge from which the data is taken.",
     true,
     1,
     {kLeft, 28, kWidth, 20}},
    {-1, ControlKind::Static, "&Source Directory:", true, 2, {kLeft, 56, kWidth, 8}},
    {IDC_WIZ_DOWN_SOURCE_DIR, ControlKind::Edit, "", true, 3, {kLeft, 67, 180, 12}},
};

// The edit field ends at 265 and the button runs from 269 to 289, just inside the column that ends
// at 290. CWizDirectoryPage binds its OnBrowse to the button's id, which CWizDownTarget passes on.
constexpr ui::ControlSpec kDownTarget[] = {
    {IDC_WIZ_DOWN_TARGET_HEADER,
     ControlKind::Static,
     "Download Job",
     true,
     0,
     {kLeft, 7, kWidth, 14}},
    {IDC_WIZ_DOWN_TARGET_TEXT,
     ControlKind::Static,
     "Enter the location on the Center to which the data",
     true,
     1,
     {kLeft, 28, kWidth, 20}},
    {-1, ControlKind::Static, "&Target Directory:", true, 2, {kLeft, 56, kWidth, 8}},
    {IDC_WIZ_DOWN_TARGET_DIR, ControlKind::Edit, "", true, 3, {kLeft, 67, 180, 12}},
    {IDC_WIZ_DOWN_TARGET_BROWSE,
     ControlKind::PushButton,
     "&...",
     true,
     4,
     {kLeft + 184, 67, 20, 12}},
};

// Upload and distribution jobs share this page. The header here is only a starting value:
// CWizSource::OnSetActive sets it from the job type whenever the page comes up.
constexpr ui::ControlSpec kSource[] = {
    {IDC_WIZ_SOURCE_HEADER, ControlKind::Static, "Upload Job", true, 0, {kLeft, 7, kWidth, 14}},
    {IDC_WIZ_SOURCE_TEXT,
     ControlKind::Static,
     "Enter the directory on the Center from which the data is taken.",
     true,
     1,
     {kLeft, 28, kWidth, 20}},
    {-1, ControlKind::Static, "&Source Directory:", true, 2, {kLeft, 56, kWidth, 8}},
    {IDC_WIZ_SOURCE_DIR, ControlKind::Edit, "", true, 3, {kLeft, 67, 180, 12}},
    {IDC_WIZ_SOURCE_BROWSE, ControlKind::PushButton, "&...", true, 4, {kLeft + 184, 67, 20, 12}},
};

// The Edge label, the combo and the note need ids because CWizTarget::OnSetActive hides them for a
// distribution job and shows them again for an upload. The rows sit two units higher than in
// kDownSource, and the check box lower, which makes room for the domain note at 126.
constexpr ui::ControlSpec kTarget[] = {
    {IDC_WIZ_TARGET_HEADER, ControlKind::Static, "Upload Job", true, 0, {kLeft, 7, kWidth, 14}},
    {IDC_WIZ_TARGET_TEXT,
     ControlKind::Static,
     "Enter the Edge and the login credentials to access it.",
     true,
     1,
     {kLeft, 24, kWidth, 10}},
    {IDC_WIZ_TARGET_NOTE,
     ControlKind::Static,
     "Note: Edge can be a host name or IP address.",
     true,
     2,
     {kLeft, 36, kWidth, 10}},
    {IDC_WIZ_TARGET_EDGE_LABEL, ControlKind::Static, "&Edge:", true, 3, {kLeft, 54, 45, 8}},
    {IDC_WIZ_TARGET_EDGE, ControlKind::ComboBox, "", true, 4, {kLeft + 50, 52, 150, 60}},
    {-1, ControlKind::Static, "&User:", true, 5, {kLeft, 72, 45, 8}},
    {IDC_WIZ_TARGET_USER, ControlKind::Edit, "", true, 6, {kLeft + 50, 70, 150, 12}},
    {-1, ControlKind::Static, "&Password:", true, 7, {kLeft, 90, 45, 8}},
    {IDC_WIZ_TARGET_PASSWORD, ControlKind::PasswordEdit, "", true, 8, {kLeft + 50, 88, 150, 12}},
    {-1, ControlKind::Static, "D&omain:", true, 9, {kLeft, 108, 45, 8}},
    {IDC_WIZ_TARGET_DOMAIN, ControlKind::Edit, "", true, 10, {kLeft + 50, 106, 150, 12}},
    {IDC_WIZ_TARGET_DOMAIN_NOTE,
     ControlKind::Static,
     "The domain is needed for a Windows Edge only.",
     true,
     11,
     {kLeft, 126, kWidth, 10}},
    {IDC_WIZ_TARGET_USE_SSL,
     ControlKind::CheckBox,
     "Use &SSL",
     true,
     12,
     {kLeft + 50, 140, 150, 10}},
};

// The header and the combo use the same ids as in kTarget. That works because lookups go through
// one page's GetDlgItem, so an id has to be unique only within its page. The combo ends at 85 + 32
// + 118 = 235, flush with the list below it, and both buttons start at 240.
constexpr ui::ControlSpec kEdges[] = {
    {IDC_WIZ_TARGET_HEADER,
     ControlKind::Static,
     "Distribution Job",
     true,
     0,
     {kLeft, 7, kWidth, 14}},
    {-1,
     ControlKind::Static,
     "Note: Edge name can be a host name or IP address.",
     true,
     1,
     {kLeft, 24, kWidth, 10}},
    {-1, ControlKind::Static, "&Edge:", true, 2, {kLeft, 40, 30, 8}},
    {IDC_WIZ_TARGET_EDGE, ControlKind::ComboBox, "", true, 3, {kLeft + 32, 38, 118, 60}},
    {IDC_WIZ_EDGES_ADD, ControlKind::PushButton, "&Add", true, 4, {kLeft + 155, 38, 50, 14}},
    {IDC_WIZ_EDGES_LIST, ControlKind::List, "", true, 5, {kLeft, 56, 150, 96}},
    {IDC_WIZ_EDGES_REMOVE, ControlKind::PushButton, "&Remove", true, 6, {kLeft + 155, 56, 50, 14}},
};

// The header shares its id with kTarget, and CWizTargetA::OnSetActive changes it to "Distribution
// Job" when the job type asks for it. Like kDownAdd, this page has a directory on the Edge and no
// browse button.
constexpr ui::ControlSpec kTargetA[] = {
    {IDC_WIZ_TARGET_HEADER, ControlKind::Static, "Upload Job", true, 0, {kLeft, 7, kWidth, 14}},
    {-1,
     ControlKind::Static,
     "Enter the directory on the Edge to which the data is copied.",
     true,
     1,
     {kLeft, 28, kWidth, 20}},
    {-1, ControlKind::Static, "&Target Directory:", true, 2, {kLeft, 56, kWidth, 8}},
    {IDC_WIZ_TARGET_DIR, ControlKind::Edit, "", true, 3, {kLeft, 67, 180, 12}},
};

// "Backup" marks its k: B is the wizard's Back.
constexpr ui::ControlSpec kLogic[] = {
    {IDC_WIZ_LOGIC_HEADER,
     ControlKind::Static,
     "Job Synchronization Type",
     true,
     0,
     {kLeft, 7, kWidth, 14}},
    {IDC_WIZ_MIRROR,
     ControlKind::AutoRadioButton,
     "&Mirror source to target",
     true,
     1,
     {kLeft, 28, kWidth, 10}},
    {IDC_WIZ_BACKUP,
     ControlKind::AutoRadioButton,
     "Bac&kup source",
     false,
     2,
     {kLeft, 70, kWidth, 10}},
    {-1,
     ControlKind::Static,
     "The target becomes a copy of the source: files removed from the source are removed "
     "from the target.",
     true,
     3,
     {kLeft + 12, 40, kWidth - 12, 24}},
    {-1,
     ControlKind::Static,
     "New and changed files are copied; nothing is removed from the target.",
     true,
     4,
     {kLeft + 12, 82, kWidth - 12, 24}},
};

// The state of the check box ends up in the sheet's m_run_later, which is handed to WizardNextPage
// and WizardBackPage when they choose the neighbouring page.
constexpr ui::ControlSpec kSchedr[] = {
    {IDC_WIZ_SCHEDR_HEADER, ControlKind::Static, "Job Scheduling", true, 0, {kLeft, 7, kWidth, 14}},
    {-1,
     ControlKind::Static,
     "The job runs as soon as it is submitted, unless you choose to run it later.",
     true,
     1,
     {kLeft, 28, kWidth, 20}},
    {IDC_WIZ_RUN_LATER,
     ControlKind::CheckBox,
     "&I want to run this job later",
     true,
     2,
     {kLeft, 56, kWidth, 10}},
};

// The date and time rows are empty placeholders. CWizSchedAdd::OnInitDialog creates the real
// pickers with the same ids, at the positions and in the sizes given here, so a picker is resized
// by changing its row.
constexpr ui::ControlSpec kSchedAdd[] = {
    {IDC_WIZ_SCHEDADD_HEADER,
     ControlKind::Static,
     "Job Scheduling",
     true,
     0,
     {kLeft, 7, kWidth, 14}},
    {IDC_WIZ_SCHEDADD_TEXT,
     ControlKind::Static,
     "Set the time and date at which you would like your job to run below:\n(default time and "
     "date are taken from the Center's system time).",
     true,
     1,
     {kLeft, 26, kWidth, 34}},
    {-1, ControlKind::Static, "&Date:", true, 2, {kLeft, 64, 30, 8}},
    {IDC_WIZ_DATE, ControlKind::Static, "", true, 3, {kLeft + 35, 62, 90, 14}},
    {-1, ControlKind::Static, "&Time:", true, 4, {kLeft, 84, 30, 8}},
    {IDC_WIZ_TIME, ControlKind::Static, "", true, 5, {kLeft + 35, 82, 90, 14}},
};

// The last row is a placeholder for the hyperlink that CWizJobname::OnInitDialog creates. The link
// takes over the position but not the size.
constexpr ui::ControlSpec kJobname[] = {
    {IDC_WIZ_JOBNAME_HEADER, ControlKind::Static, "Finished!", true, 0, {kLeft, 7, kWidth, 14}},
    {IDC_WIZ_JOBNAME_TEXT,
     ControlKind::Static,
     "The wizard has what it needs. When you press Finish the job definition window opens "
     "with the job filled in; submit it from there.",
     true,
     1,
     {kLeft, 26, kWidth, 30}},
    {IDC_WIZ_JOBNAME_FEATURES,
     ControlKind::Static,
     "There you can also set the files to take, the schedule, the transfer options and the "
     "exit procedures of the job.",
     true,
     2,
     {kLeft, 60, kWidth, 30}},
    {IDC_WIZ_JOBNAME_LINK, ControlKind::Static, "", true, 3, {kLeft, 100, kWidth, 10}},
};

// The array converts to a span that carries its length, so a row added to a table needs no count
// changed. A span only views its array, which therefore has to live as long as the template; the
// tables above do, being at namespace scope.
constexpr ui::DialogTemplate Page(int id, const char* title, std::span<const ui::ControlSpec> c) {
    return {id, title, kPageWidth, kPageHeight, c};
}

// Both the registration below and the catalogue at the end of the file read this table, so a page
// added here reaches both. The order of the rows is not the order of the wizard: WizardNextPage
// and WizardBackPage decide that from the page, the job type and the run-later choice.
constexpr ui::DialogTemplate kPages[] = {
    Page(kWizWelcome, "Wizard  -  Welcome", kWelcome),
    Page(kWizUpDown, "Wizard - Job Type", kUpDown),
    Page(kWizDownSource, "Wizard - Source Credentials", kDownSource),
    Page(kWizDownAdd, "Wizard - Source Directory", kDownAdd),
    Page(kWizDownTarget, "Wizard - Target Directory", kDownTarget),
    Page(kWizSource, "Wizard - Source Directory", kSource),
    Page(kWizTarget, "Wizard - Target Credentials", kTarget),
    Page(kWizDistributionEdges, "Edges", kEdges),
    Page(kWizTargetA, "Wizard - Target Directory", kTargetA),
    Page(kWizLogic, "Wizard - Synchronization", kLogic),
    Page(kWizSchedr, "Wizard - Job Scheduling", kSchedr),
    Page(kWizSchedAdd, "Wizard - Job Scheduling", kSchedAdd),
    Page(kWizJobname, "Wizard - Finished!", kJobname),
};

// The value is true in any case; what counts is the effect of the initializer, which runs during
// static initialization. kPages is a compile-time constant and so is complete by then.
const bool g_registered = [] {
    for (const ui::DialogTemplate& page : kPages) RegisterSharedDialog(page);
    return true;
}();

// Both sizes belong to one icon and stand under the single id in kIcons.
constexpr ui::ImageData kWizardIcon[] = {{16, 16, kImage_wizard_icon_16},
                                         {32, 32, kImage_wizard_icon_32}};
constexpr ui::IconResource kIcons[] = {{IDI_NEW_JOB_WIZARD, kWizardIcon}};

// Each side image is declared as 135 by 255, whatever its data says, so a replacement picture must
// have that size.
constexpr ui::ImageData Side(std::span<const unsigned char> png) {
    return {135, 255, png};
}

// The numbers are the image ids that the page constructors pass to CWizPage, grouped by page: 332
// and 153 belong to CWizUpDown, and 155, 343 and 328 to CWizSource. 160 serves both scheduling
// pages. A page that asks for an id which cannot be loaded is painted without a picture and leaves
// a trace message.
constexpr ui::BitmapResource kSides[] = {
    {154, Side(kImage_wizard_side_154)}, {332, Side(kImage_wizard_side_332)},
    {153, Side(kImage_wizard_side_153)}, {329, Side(kImage_wizard_side_329)},
    {341, Side(kImage_wizard_side_341)}, {157, Side(kImage_wizard_side_157)},
    {158, Side(kImage_wizard_side_158)}, {342, Side(kImage_wizard_side_342)},
    {155, Side(kImage_wizard_side_155)}, {343, Side(kImage_wizard_side_343)},
    {328, Side(kImage_wizard_side_328)}, {156, Side(kImage_wizard_side_156)},
    {344, Side(kImage_wizard_side_344)}, {331, Side(kImage_wizard_side_331)},
    {325, Side(kImage_wizard_side_325)}, {160, Side(kImage_wizard_side_160)},
    {161, Side(kImage_wizard_side_161)},
};

constexpr ui::ResourceTable kResources{.icons = kIcons, .bitmaps = kSides};

// The constructor passes its own address to ModuleOf. As g_resources is a static object, that
// address lies in the binary this code is linked into; an object on the heap or the stack would
// not give that.
struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kResources); }
};
Registration g_resources;

}  // namespace

// Keeps this file's registrations in the library for the wizard's users.
bool NewJobPageTemplatesRegistered() {
    // A linker takes an object file out of a static library only when something refers to a symbol
    // in it. The objects above have internal linkage, so the call in the CWizPage constructor is
    // what brings them and their initializers in.
    return g_registered;
}

// The templates above, for the checks that go over every window.
namespace {
// This takes the same array that was registered, so the checks and the wizard cannot come to
// differ in their set of pages.
const ui::CataloguedTemplates g_catalogued_pages{kPages};
}  // namespace
