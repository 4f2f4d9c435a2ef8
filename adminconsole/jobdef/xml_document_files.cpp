// The XML document's file side: the listing is read with the console's own
// UTF-8 reader, and a document is saved as UTF-8 so that it loads again.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/jobdef/xml_document.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "core/shell/stringu.h"
#include "shell/local_files.h"

// An empty path loads again from the name already held. A new name is stored before reading, so it
// stays in place even when the load fails.
BOOL CXmlDocument::Load(const CString& path) {
    FunctionTrace trace("CXmlDocument::Load");
    if (!path.empty()) m_XmlFileName = path;
    try {
        CString xml;
        if (!StreamToString(m_XmlFileName, xml)) {
            new_dbg_str(kConsoleTraceMask,
                        "\nStreamToString(m_XmlFileName, strXML) GUI call failed.\nFile: %s, Line: "
                        "%d, Description: %s\n\n",
                        "xml_document", __LINE__, err_get_error_msg());
            return FALSE;
        }
        // The removal covers values as well as the space between elements: a tab between "a" and
        // "b" is dropped and Parse sees "ab". Blanks are kept.
        xml.Replace("\n", "");
        xml.Replace("\r", "");
        xml.Replace("\t", "");
        return Parse(xml);
    } catch (const std::exception&) {
        new_dbg_str(kConsoleTraceMask, "CXmlDocument::Load() - error - in catch all\n");
        return FALSE;
    }
}

BOOL CXmlDocument::Save(const CString& path) {
    CStringToUTF8 name(path);
    CStringToUTF8 bytes(GetXml());
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link. Mode 0600
    // applies only when the file is created.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return FALSE;
    size_t length = std::strlen(bytes.c_str());
    size_t written = 0;
    // write may take fewer bytes than asked, so each turn resumes after those already written. An
    // interrupted call is repeated; other errors end the loop and show as a length mismatch below.
    while (written < length) {
        ssize_t put = write(fd, bytes.c_str() + written, length - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    bool closed = close(fd) == 0;
    return written == length && closed ? TRUE : FALSE;
}
