#include "core/controls/tree_combo_texts.h"

#include <cstring>
#include <vector>

#include "core/controls/tooltip_markup.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/shell/stringu.h"
#include "keytables.h"

CString ComboCaptionToEditText(const CString& caption) {
    CString text = caption;
    text.Replace(", ", "\r\n");
    return text;
}

CString MetabaseElementTooltip(int image, const CString& displayText, const CString& key) {
    CString markup = CString::Format(
        "<ilst = %d><t = 1><b><ct = 0x0000FF>%s</b><br><ct = 0x00AA00><hr = 100%%></ct><br>", image,
        EscapeMarkup(displayText));
    // The identifier is the whole digit run of a key read from a host's
    // listing, so the buffer is sized from the key, never a fixed length.
    CStringToUTF8 utf8Key(key);
    std::vector<char> identifier(std::strlen(utf8Key.c_str()) + 1, '\0');
    getMbElementIdentifierStr(1, utf8Key.c_str(), identifier.data(), identifier.size());
    AddToTooltip(markup, "Identifier ", CString::FromUTF8(identifier.data()), 1);
    return markup;
}
