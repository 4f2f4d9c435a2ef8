#include "controls/resource_loader.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/shell/console_globals.h"
#include "resources/console_resource_ids.h"
#include "ui/testing/modal_hook.h"
#include "ui/vocabulary.h"

namespace {

class ResourceLoaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static wxInitializer toolkit;  // wxBase only: images, no display
        ASSERT_TRUE(toolkit.IsOk());
    }
};

TEST_F(ResourceLoaderTest, IconNoModuleHoldsGivesNothingWithStatus1) {
    ui::ModalHook hook;
    CResourceLoader loader;
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kSuccess);
    EXPECT_FALSE(loader.LoadIcon(31999, 16, 16, 0).IsOk());
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNoModule);
    EXPECT_TRUE(hook.messagesShown().empty());
}

TEST_F(ResourceLoaderTest, ConsoleIconsAtTheAskedSize) {
    CResourceLoader loader;
    wxIcon ssl = loader.LoadIcon(IDI_SSL, 16, 16, 0);
    ASSERT_TRUE(ssl.IsOk());
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kSuccess);
    EXPECT_EQ(ssl.GetWidth(), 16);
    wxIcon row = loader.LoadIcon(IDI_ROW_TOOLTIP, 32, 32, 0);
    ASSERT_TRUE(row.IsOk());
    EXPECT_EQ(row.GetHeight(), 32);
    // A size the icon lacks is scaled from its largest picture.
    EXPECT_EQ(loader.LoadIcon(IDI_SSL, 24, 24, 0).GetWidth(), 24);
    // The state strip keeps its own size, twenty 16 by 16 pictures.
    wxBitmap states = loader.LoadImage(IDB_JOB_STATES, IMAGE_BITMAP, 0, 0, 0);
    ASSERT_TRUE(states.IsOk());
    EXPECT_EQ(states.GetWidth(), 320);
    EXPECT_EQ(states.GetHeight(), 16);
}

TEST_F(ResourceLoaderTest, StringsFromALoadedLibrary) {
    CResourceLoader loader(VX_TEST_RESOURCES);
    ASSERT_EQ(loader.GetStatus(), CResourceLoader::kSuccess);

    CString text;
    loader.LoadString(2, &text);
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kSuccess);
    EXPECT_EQ(text, wxString(std::string(255, 'x')));
    loader.LoadString(3, &text);
    EXPECT_EQ(text.length(), 600u);
    EXPECT_TRUE(text.EndsWith("yz"));
    loader.LoadString(4, &text);
    EXPECT_EQ(text, wxString::FromUTF8("Z\xC3\xBCrich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"));

    // A missing or empty string leaves the text as it was.
    text = "unchanged";
    loader.LoadString(999, &text);
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNotLoaded);
    loader.LoadString(5, &text);
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNotLoaded);
    EXPECT_EQ(text, wxString("unchanged"));
    loader.LoadString(1, nullptr);
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNoOutputString);

    wchar_t buffer[256];
    EXPECT_EQ(loader.LoadString(2, buffer, 256), 255);
    EXPECT_EQ(std::wstring(buffer), std::wstring(255, L'x'));
    wchar_t small[4];
    EXPECT_EQ(loader.LoadString(1, small, 4), 3);
    EXPECT_EQ(std::wstring(small), L"Hel");
    EXPECT_EQ(loader.LoadString(999, buffer, 256), 0);
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNotLoaded);
}

TEST_F(ResourceLoaderTest, ImagesDialogsAndRawDataFromALoadedLibrary) {
    CResourceLoader loader(VX_TEST_RESOURCES);
    EXPECT_EQ(loader.LoadIcon(7, 32, 32, 0).GetWidth(), 32);
    EXPECT_EQ(loader.LoadIconByName("named_icon", 16, 16, 0).GetWidth(), 16);
    EXPECT_EQ(loader.LoadIcon(7, 0, 0, LR_DEFAULTSIZE).GetWidth(), 32);
    // The console's icons are not in this loader's module.
    EXPECT_FALSE(loader.LoadIcon(IDI_SSL, 16, 16, 0).IsOk());
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNotLoaded);

    const ui::DialogTemplate* dialog = loader.LoadDialogResource(178);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, "Loaded Dialog");
    EXPECT_NE(dialog->Find(1001), nullptr);
    EXPECT_EQ(loader.LoadDialogResource(179), nullptr);
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNotLoaded);

    auto* rtf = static_cast<const ui::RawResource*>(loader.FindAndLoadResource(20, "rtf"));
    ASSERT_NE(rtf, nullptr);
    EXPECT_EQ(std::string(rtf->bytes.begin(), rtf->bytes.end()), "{\\rtf1 hi}");
    ui::FoundResource found = loader.FindResource(20, "RTF");
    EXPECT_EQ(loader.LoadResource(found), rtf);
    EXPECT_EQ(loader.FindAndLoadResource(21, "RTF"), nullptr);
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNotLoaded);
}

TEST_F(ResourceLoaderTest, ModuleStatuses) {
    CResourceLoader loader(VX_TEST_RESOURCES);
    EXPECT_EQ(loader.LoadModule(VX_TEST_RESOURCES, 0), CResourceLoader::kModuleAlreadySet);

    // Nothing set yet: resources are looked for in the program itself.
    CResourceLoader plain;
    EXPECT_EQ(plain.LoadResource(ui::FoundResource{}), nullptr);
    EXPECT_EQ(plain.GetStatus(), CResourceLoader::kNoModule);
    EXPECT_FALSE(plain.FindResource(20, "RTF"));
    EXPECT_EQ(plain.GetStatus(), CResourceLoader::kNotLoaded);

    // A module the loader found and did not load is not its to free.
    CResourceLoader found;
    ASSERT_TRUE(found.LoadIcon(IDI_SSL, 16, 16, 0).IsOk());
    EXPECT_EQ(found.FreeModule(), CResourceLoader::kFreeFailed);
}

TEST_F(ResourceLoaderTest, FreeModuleKeepsTheLoaderUsable) {
    CResourceLoader loader(VX_TEST_RESOURCES);
    CString text;
    loader.LoadString(1, &text);
    ASSERT_EQ(text, wxString("Hello"));
    EXPECT_EQ(loader.FreeModule(), CResourceLoader::kSuccess);
    // The library is gone and its tables with it.
    loader.LoadString(1, &text);
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kNoModule);
    // The loader finds a module again for what another module holds.
    EXPECT_TRUE(loader.LoadIcon(IDI_SSL, 16, 16, 0).IsOk());
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kSuccess);
    EXPECT_EQ(loader.LoadModule(VX_TEST_RESOURCES, 0), CResourceLoader::kModuleAlreadySet);
}

TEST_F(ResourceLoaderTest, LibraryThatDoesNotLoad) {
    std::string notALibrary = ::testing::TempDir() + "not_a_library.so";
    std::FILE* file = std::fopen(notALibrary.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("plain text, no ELF header\n", file);
    std::fclose(file);
    struct Case {
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"/nonexistent/dir/resources.so", CResourceLoader::kLibraryNotFound},
        {"libno_such_console_resources.so", CResourceLoader::kLibraryNotFound},
        {notALibrary + "/below_a_file.so", CResourceLoader::kLibraryNotFound},  // ENOTDIR
        {notALibrary, CResourceLoader::kNoModule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ui::ModalHook hook;
        CResourceLoader loader(c.path.c_str());
        EXPECT_EQ(loader.GetStatus(), c.status);
        std::vector<ui::ModalHook::Message> shown = hook.messagesShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].text.StartsWith("Error in loading resources handle\n"));
        EXPECT_NE(shown[0].type & MB_ICONSTOP, 0u);
        // Nothing was set: the loader goes on with the loaded tables.
        EXPECT_TRUE(loader.LoadIcon(IDI_SSL, 16, 16, 0).IsOk());
    }
    std::remove(notALibrary.c_str());
}

TEST_F(ResourceLoaderTest, FailedLoadIsKeptWhileMessagesAreCaptured) {
    ui::ModalHook hook;
    g_consoleGlobals.captureMessages = 1;
    CResourceLoader loader("/nonexistent/resources.so");
    g_consoleGlobals.captureMessages = 0;
    EXPECT_EQ(loader.GetStatus(), CResourceLoader::kLibraryNotFound);
    EXPECT_TRUE(hook.messagesShown().empty());
    EXPECT_TRUE(g_consoleGlobals.lastMessage.StartsWith("Error in loading resources handle\n"));
    EXPECT_NE(g_consoleGlobals.lastMessage.Find("/nonexistent/resources.so"), wxNOT_FOUND);
    InitConsoleGlobals();
}

TEST_F(ResourceLoaderTest, OneLoaderSharedByManyThreads) {
    // Two shared loaders: one that finds its module on first use (every
    // thread may be the first), one over a loaded library.
    CResourceLoader found;
    CResourceLoader library(VX_TEST_RESOURCES);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (found.LoadIcon(IDI_SSL, 16, 16, 0).GetWidth() != 16) ++failures;
                CString text;
                library.LoadString(2, &text);
                if (text.length() != 255) ++failures;
                if (library.LoadIcon(7, 32, 32, 0).GetWidth() != 32) ++failures;
                if (library.LoadDialogResource(178) == nullptr) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(found.GetStatus(), CResourceLoader::kSuccess);
    EXPECT_EQ(library.GetStatus(), CResourceLoader::kSuccess);
}

}  // namespace
