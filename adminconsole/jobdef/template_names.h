// Whether a name may become a template's name in the place chosen, with the
// operator told why not.
#pragma once

#include "core/jobdef/template_rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxWindow;

// What the check depends on besides the name: the place, whether the
// console runs the J5 edition (distribution templates share the name) and
// whether the controller is a Windows host.
struct TemplateNameContext {
    TemplatePlace place;
    bool j5 = false;
    bool controllerWindows = false;
};

// Every place refuses a name that is not one path component (empty, "."
// or "..", holding "/" or NUL); a local place or a Windows controller also
// refuses the characters Windows file names forbid. A refusal shows "Error
// in template name validation:" and the reason.
ADMINCONSOLE_API BOOL CheckTemplateName(const CString& name, const TemplateNameContext& context,
                                        wxWindow* parent = nullptr);
