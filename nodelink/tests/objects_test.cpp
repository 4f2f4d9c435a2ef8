// Stored objects and containers, on this host and on the controller.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nl_env.h"
#include "plantables.h"

namespace nltest {
namespace {

namespace fs = std::filesystem;

// Gives each test an installation of its own below root(): a registry entry for the J5 directory,
// a folder for temporary files and one for containers. The helpers fill it with containers and
// defaults and turn the API's results into strings that are easy to compare.
class Objects : public NodelinkTest {
  protected:
    // The base runs first, because root() is used right after it.
    void SetUp() override {
        NodelinkTest::SetUp();
        std::string j5 = root() + "/j5";
        // The length given for a registry string includes its terminator, hence the one added to
        // the size.
        ASSERT_EQ(
            new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "RootDir", REG_SZ, j5.c_str(),
                                  static_cast<uint32_t>(j5.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
            1);
        fs::create_directories(root() + "/temp");
        fs::create_directories(containers());
    }

    std::string containers() const { return root() + "/console/containers"; }
    // SetUp does not make this directory: tests that write into it directly first store a template
    // or create it themselves.
    std::string templates() const { return root() + "/console/templates"; }

    // A local container of the given job files.
    void make_container(const std::string& name, const std::vector<std::string>& jobs) {
        // Builds a directory with the container file and one .cf file for each job, so {"j1",
        // "j2"} gives j1.cf and j2.cf beside the container file. Names are used as given, without
        // any check.
        std::string dir = containers() + "/" + name;
        fs::create_directories(dir);
        container_handle* h = nullptr;
        ASSERT_EQ(container_allocate_handle(&h, dir.c_str(), name.c_str()), 1) << error();
        for (const std::string& job : jobs) {
            add_container_job(h, job.c_str(), job.c_str(), "", 1);
            vxtest::write_file(dir + "/" + job + ".cf", "[General]\nJob Name=" + job + "\n");
        }
        // The job names are set once all jobs are in the handle, and the description follows
        // before the close.
        set_container_job_names(h);
        // The description keeps the first name for good: after a rename from A to B the listing
        // still shows "about A".
        set_container_description(h, ("about " + name).c_str());
        // Closing writes the file but does not release the handle, which is freed separately
        // afterwards.
        ASSERT_EQ(close_container_file(h), 1) << error();
        container_free_handle(h);
    }

    // The installation's defaults as the installation places them: the
    // owner's file with the password and the readable copy without it.
    void install_defaults(uint32_t type, const std::string& text) {
        // Both files lie in the preferences folder; the kind decides the file name here and the
        // key tables further down.
        std::string file = keytables_get_preferences_dir();
        fs::create_directories(file);
        file += type == VX_ROLLBACK_DEFAULTS_LOCAL ? "/rollback_defaults.cf" : "/defaults.cf";
        conf_handle* handle = nullptr;
        // The conditions run from left to right and stop at the first failure. The owner-only mark
        // is set on the handle before the write, so the file is written with it.
        ASSERT_TRUE(conf_allocate_handle(&handle) &&
                    conf_read_buffer_to_handle(handle, text.c_str()) &&
                    conf_set_owner_only(handle) && conf_write(handle, file.c_str()))
            << error();
        conf_free_handle(&handle);
        if (type == VX_ROLLBACK_DEFAULTS_LOCAL) {
            // Rollback defaults are described by one table, job defaults by two. The count passed
            // to the copy must match the length of these arrays.
            const cf_key_def* tables[] = {GetEdgeRolbckTable()};
            int counts[] = {GetEdgeRolbckNum()};
            // The copy gets its own name from the path passed in: defaults.cf yields
            // defaults.public.cf in the same folder.
            ASSERT_EQ(keytables_write_public_copy(file.c_str(), tables, counts, 1), 1) << error();
        } else {
            const cf_key_def* tables[] = {keytables_get_job_cf_table(),
                                          get_plantables_file_table()};
            int counts[] = {keytables_get_job_cf_keys_number(), get_Num_PlantablesFile()};
            ASSERT_EQ(keytables_write_public_copy(file.c_str(), tables, counts, 2), 1) << error();
        }
    }
    static std::string retrieved(uint32_t type) {
        // A null session will do, since the kinds asked for here are local ones.
        nodelink_object_request request{type, nullptr};
        char* buffer = nullptr;
        int size = 0;
        // A failure becomes text that starts with "failed", so a child process can send it to its
        // parent like any other answer.
        if (!nodelink_retrieve_object(nullptr, &request, &buffer, &size))
            return std::string("failed: ") + err_get_error_msg();
        // The text is built from the reported size, without relying on a terminator.
        std::string text(buffer, static_cast<size_t>(size));
        nodelink_free_object_buf(buffer);
        return text;
    }

    // Reads the search to its end and gives "name:type" for each object. Every record is freed
    // here, while the context stays with the caller, who closes it.
    std::vector<std::string> names_of(stored_object_search_context* context) {
        std::vector<std::string> names;
        while (nodelink_stored_object* object = nodelink_get_next_stored_object(context)) {
            names.push_back(std::string(object->object_name) + ":" +
                            std::to_string(object->object_type));
            nodelink_free_buffer(object);
        }
        // The order in which a directory is listed is not fixed, so the names are sorted before
        // they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Objects, LocalTemplatesAreStoredReadListedAndDeleted) {
    nodelink_object_request request{VX_TEMPLATE_LOCAL, "nightly"};
    std::string text = "[General]\nJob Name=nightly\n";
    ASSERT_EQ(nodelink_store_object(nullptr, &request, text.data(), text.size()), 1) << error();
    EXPECT_TRUE(fs::exists(templates() + "/nightly.cf"));
    char* buffer = nullptr;
    int size = 0;
    ASSERT_EQ(nodelink_retrieve_object(nullptr, &request, &buffer, &size), 1) << error();
    EXPECT_NE(std::string(buffer, size).find("Job Name=nightly"), std::string::npos);
    nodelink_free_object_buf(buffer);

    // Three special cases for the listing: one ".cf" is taken off the end, so weekly.cf.cf is
    // listed as weekly.cf; a file without the ending keeps its name; a directory is listed as a J5
    // template.
    vxtest::write_file(templates() + "/weekly.cf.cf", "[General]\n");
    vxtest::write_file(templates() + "/plain", "[General]\n");
    fs::create_directories(templates() + "/bundle");
    stored_object_search_context* context =
        nodelink_init_stored_object_enum(nullptr, VX_TEMPLATE_LOCAL);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(names_of(context),
              (std::vector<std::string>{"bundle:" + std::to_string(VX_J5_TEMPLATE_LOCAL),
                                        "nightly:256", "plain:256", "weekly.cf:256"}));
    nodelink_close_stored_object_enum(context);

    ASSERT_EQ(nodelink_delete_object(nullptr, &request), 1) << error();
    EXPECT_EQ(nodelink_retrieve_object(nullptr, &request, &buffer, &size), 0);
    EXPECT_TRUE(error_has("template <nightly> does not exist")) << error();
    // A name that leads out of the templates folder is refused.
    nodelink_object_request escaping{VX_TEMPLATE_LOCAL, "../../etc/x"};
    EXPECT_EQ(nodelink_store_object(nullptr, &escaping, text.data(), text.size()), 0);
    // The preferences can be stored and read, but this call does not delete them.
    nodelink_object_request preferences{VX_PREFERENCES_LOCAL, nullptr};
    EXPECT_EQ(nodelink_delete_object(nullptr, &preferences), 0);
    // An unknown kind is refused, and the message shows its code in decimal.
    nodelink_object_request unknown{0x3, "x"};
    EXPECT_EQ(nodelink_store_object(nullptr, &unknown, text.data(), text.size()), 0);
    EXPECT_TRUE(error_has("unknown object kind (code 3)")) << error();
}

// Templates and defaults hold an enciphered password: the template files
// are the owner's alone, also where an earlier version left one readable by
// all, and the defaults are kept in the account's own registry file, which
// is its alone; none of them lands in the installation's folder.
TEST_F(Objects, LocalTemplatesAndDefaultsAreWrittenOwnerOnly) {
    fs::create_directories(templates());
    vxtest::write_file(templates() + "/old.cf", "[General]\n");
    // Readable by all before the store: writing over the file must also narrow its mode, not just
    // replace its text.
    fs::permissions(templates() + "/old.cf", fs::perms(0644));
    const std::string text = "[General]\nJob Name=secretive\n";
    for (nodelink_object_request request :
         {nodelink_object_request{VX_TEMPLATE_LOCAL, "fresh"},
          nodelink_object_request{VX_TEMPLATE_LOCAL, "old"},
          nodelink_object_request{VX_DEFAULTS_LOCAL, nullptr},
          nodelink_object_request{VX_ROLLBACK_DEFAULTS_LOCAL, nullptr}}) {
        ASSERT_EQ(nodelink_store_object(nullptr, &request, text.data(), text.size()), 1) << error();
    }
    int checked = 0;
    // Every file below the root that contains the marker is checked, wherever it lies, so a copy
    // in an unexpected place is found too.
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
        if (!entry.is_regular_file() ||
            vxtest::read_file(entry.path().string()).find("secretive") == std::string::npos)
            continue;
        // The mask leaves out the file type and compares the whole mode: read and write for the
        // owner, nothing for anyone else.
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << entry.path();
        EXPECT_EQ(entry.path().string().find(keytables_get_preferences_dir()), std::string::npos)
            << entry.path() << ": the defaults are the account's own";
        ++checked;
    }
    // The count keeps the loop from passing because it found nothing, and a third file with the
    // marker in plain text would fail here.
    EXPECT_EQ(checked, 2) << "the two templates";
    // The account's registry file, which keeps the defaults, is its alone.
    const std::string hive = dir_.file("registry/HKEY_CURRENT_USER.0.reg");
    ASSERT_TRUE(fs::exists(hive));
    EXPECT_EQ(fs::status(hive).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The defaults appear in no file counted above, so they are read back through the API to show
    // that they were stored at all.
    EXPECT_NE(retrieved(VX_DEFAULTS_LOCAL).find("Job Name=secretive"), std::string::npos);
    EXPECT_NE(retrieved(VX_ROLLBACK_DEFAULTS_LOCAL).find("Job Name=secretive"), std::string::npos);
}

// An account that has kept no defaults of its own starts from the
// installation's. It cannot open them (they hold a password) yet submits
// from them: it reads the readable copy, in which the password is empty and
// everything else is as the installation placed it.
TEST_F(Objects, AnotherAccountReadsTheLocalDefaultsWithoutTheirSecrets) {
    // Changing to another account takes root's rights, so the test is skipped without them.
    if (geteuid() != 0) GTEST_SKIP() << "the other account is made as root";
    // Two secrets in different sections, one under "Password" and one under "User Password". The
    // user and job names must come through, which shows that the copy was not simply emptied.
    const std::string text =
        "[Connection]\nPassword=Sat-Secret-91\nUser Name=alice\n[Replication]\nJob "
        "Name=nightly\n[Api]\nUser Password=Own-Secret-92\n";
    // Both elements are converted to one type, as the braced list in a range loop requires.
    for (uint32_t type : {uint32_t{VX_DEFAULTS_LOCAL}, uint32_t{VX_ROLLBACK_DEFAULTS_LOCAL}})
        install_defaults(type, text);
    std::string preferences = keytables_get_preferences_dir();
    EXPECT_EQ(fs::status(preferences + "/defaults.cf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::string copy = vxtest::read_file(preferences + "/defaults.public.cf");
    EXPECT_EQ(copy.find("Sat-Secret-91"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("Own-Secret-92"), std::string::npos) << copy;
    EXPECT_NE(copy.find("User Name=alice"), std::string::npos) << copy;
    // The road to the files and the registry is open to every account.
    open_to_every_account(preferences);

    // The other account's view is gathered in a child process, whose failed expectations the
    // parent would not see. So the child sends plain text through the pipe and the parent does the
    // checking.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        std::string answer;
        // Groups go first, then the group id, and the user id last: once that is given up, the
        // process may no longer change the others.
        if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
            // Tries the protected file itself, apart from the API. The result is added at the end
            // of the answer, so that a text starting with "failed" still does.
            bool direct = open((preferences + "/defaults.cf").c_str(), O_RDONLY) >= 0;
            answer = retrieved(VX_DEFAULTS_LOCAL);
            if (direct) answer += "\nthe defaults opened";
        } else {
            answer = "failed: no other account";
        }
        ssize_t written = write(ends[1], answer.data(), answer.size());
        // Leaves at once, without the exit handlers and destructors that the child inherited from
        // the test program.
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    // The parent gives up its own writing end; while that stayed open, the read below would never
    // see the end of the data.
    close(ends[1]);
    std::string answer;
    char block[4096];
    // Reading comes before waiting: a child with more to say than the pipe holds would block in
    // its write while the parent waited for it to end.
    for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;)
        answer.append(block, static_cast<size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Looks at the start of the answer alone, where retrieved() puts its mark for a failure.
    EXPECT_EQ(answer.rfind("failed", 0), std::string::npos) << answer;
    EXPECT_EQ(answer.find("the defaults opened"), std::string::npos) << answer;
    // An empty answer would pass the checks for missing passwords; this one makes sure that the
    // defaults did arrive.
    EXPECT_NE(answer.find("Job Name=nightly"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Sat-Secret-91"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Own-Secret-92"), std::string::npos) << answer;

    // The installation's owner reads them as placed.
    EXPECT_NE(retrieved(VX_DEFAULTS_LOCAL).find("Sat-Secret-91"), std::string::npos);
}

// A plain account keeps job and rollback defaults of its own: it saves them
// (the installation's folder is not its to write), reads them back, and so
// does the C API's submit; another account's (root's here) and the
// installation's file are left as they were.
class ObjectsAccount : public Objects {
  protected:
    // The skip comes before anything is made. TearDown runs after it all the same, which is why
    // made_ guards the removal of the account.
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make an account";
        Objects::SetUp();
        // The process id keeps the accounts of tests that run side by side apart.
        name_ = "vxdf" + std::to_string(getpid());
        home_ = dir_.file("home");
        // Clears away an account of the same name that an earlier run may have left; when there is
        // none, the failure is of no interest.
        std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
        int rc = -1;
        // Tries up to 50 times with a tenth of a second between tries, so it gives up after about
        // five seconds.
        for (int i = 0; i < 50 && rc != 0; ++i) {
            if (i > 0) usleep(100000);  // another test's account change holds the files
            // The account gets neither a home directory nor a group of its own from the command:
            // it joins "users", and the home is made further down.
            rc = std::system(("useradd -M -N -g users -d '" + home_ + "' -s /usr/sbin/nologin " +
                              name_ + " 2>/dev/null")
                                 .c_str());
        }
        ASSERT_EQ(rc, 0);
        // Set after the account exists and not before, so TearDown removes nothing that SetUp did
        // not make.
        made_ = true;
        passwd* entry = getpwnam(name_.c_str());
        ASSERT_NE(entry, nullptr);
        // The ids are copied at once, because the entry lies in storage that the next lookup may
        // overwrite.
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
        fs::create_directories(home_);
        // Root made the directory, so it is handed over; the account has to write its registry
        // below it.
        ASSERT_EQ(chown(home_.c_str(), uid_, gid_), 0);
    }
    void TearDown() override {
        // Retries like SetUp, since another account change may hold the files. After the last try
        // it goes on without an error.
        for (int i = 0; made_ && i < 50; ++i) {
            if (std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str()) == 0) break;
            usleep(100000);
        }
        Objects::TearDown();
    }
    // Runs `body` in a child that is the account; what it wrote, or why
    // it could not run.
    std::string as_account(const std::function<std::string()>& body) const {
        // The body works on the child's copy of memory: it can read what it captured, but what it
        // changes there is lost, and its returned text is all that comes back.
        int ends[2];
        // Each way to fail gives a text starting with "failed", which the callers look for.
        if (pipe(ends) != 0) return "failed: no pipe";
        pid_t child = fork();
        if (child < 0) return "failed: no child";
        if (child == 0) {
            close(ends[0]);
            // The body runs if all three changes of identity succeeded. Otherwise it would run
            // with root's rights and prove nothing about a plain account.
            std::string answer =
                setgroups(0, nullptr) == 0 && setgid(gid_) == 0 && setuid(uid_) == 0
                    ? body()
                    : "failed: not the account";
            ssize_t written = write(ends[1], answer.data(), answer.size());
            _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
        }
        close(ends[1]);
        std::string answer;
        char block[4096];
        // Reads until the child closes its end, and only then waits for it, so that a long answer
        // cannot block both.
        for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;)
            answer.append(block, static_cast<size_t>(got));
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return answer;
    }
    // Owner, mode and contents of a file.
    static std::string facts(const std::string& path) {
        struct stat info {};
        // lstat describes a link itself and not its target, so a file replaced by a link shows up.
        // A missing file gives "missing", which compares equal before and after.
        if (lstat(path.c_str(), &info) != 0) return "missing";
        // The mask keeps the set-id and sticky bits along with the permissions. The number is
        // written in decimal: mode 02775 appears as 1533.
        return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " +
               std::to_string(info.st_mode & 07777) + " " + vxtest::read_file(path);
    }

    std::string name_, home_;
    // Both ids stay 0, which is root, until SetUp has looked the account up, so as_account must
    // not be used before that.
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

TEST_F(ObjectsAccount, APlainAccountKeepsDefaultsOfItsOwn) {
    const std::string installed = "[Replication]\nJob Name=installed\n";
    for (uint32_t type : {uint32_t{VX_DEFAULTS_LOCAL}, uint32_t{VX_ROLLBACK_DEFAULTS_LOCAL}})
        install_defaults(type, installed);
    const std::string preferences = keytables_get_preferences_dir();
    open_to_every_account(preferences);
    // The installation's folder as the installation makes it: the
    // administrators' to write, not a plain account's.
    chmod(preferences.c_str(), 02775);
    const std::vector<std::string> files = {
        preferences + "/defaults.cf", preferences + "/defaults.public.cf",
        preferences + "/rollback_defaults.cf", preferences + "/rollback_defaults.public.cf"};
    // Taken once owners and modes are final and before the first save, so any later difference
    // comes from the saves.
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(facts(file));
    // Root has defaults of its own already.
    const std::string roots = "[Replication]\nJob Name=root's own\n";
    // Root's own defaults differ from the installation's, so the account would be caught reading
    // root's instead.
    nodelink_object_request job{VX_DEFAULTS_LOCAL, nullptr};
    ASSERT_EQ(nodelink_store_object(nullptr, &job, roots.data(), roots.size()), 1) << error();

    const std::string answer = as_account([] {
        std::string said;
        for (uint32_t type : {uint32_t{VX_DEFAULTS_LOCAL}, uint32_t{VX_ROLLBACK_DEFAULTS_LOCAL}}) {
            // Before its first save the account must see the installation's text.
            const std::string first = retrieved(type);
            if (first.find("Job Name=installed") == std::string::npos)
                return "failed: the installation's defaults are not the start: " + first;
            // The kind's number is part of the job name, so the parent can look for the answer of
            // each kind. The password checks that an account gets its own secrets back.
            std::string own = "[Replication]\nJob Name=own " + std::to_string(type) +
                              "\n[Connection]\nPassword=Own-Secret\n";
            nodelink_object_request request{type, nullptr};
            if (!nodelink_store_object(nullptr, &request, own.data(), static_cast<int>(own.size())))
                return std::string("failed: saving: ") + err_get_error_msg();
            // Read back through the API right after the save, in the same child process.
            said += retrieved(type) + "\n";
        }
        return said;
    });
    EXPECT_EQ(answer.rfind("failed", 0), std::string::npos) << answer;
    EXPECT_NE(answer.find("Job Name=own " + std::to_string(VX_DEFAULTS_LOCAL)), std::string::npos)
        << answer;
    EXPECT_NE(answer.find("Job Name=own " + std::to_string(VX_ROLLBACK_DEFAULTS_LOCAL)),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("Password=Own-Secret"), std::string::npos) << "its own, in full";

    // Root's own and the installation's file are as they were.
    EXPECT_NE(retrieved(VX_DEFAULTS_LOCAL).find("Job Name=root's own"), std::string::npos);
    // Owner, mode and contents are compared together, so a file rewritten with the same text under
    // another owner would fail too.
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(facts(files[i]), before[i]) << files[i];
    // The account's copy is in its own registry file below its home, its
    // alone.
    bool found = false;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
        // Picks the registry files by the start and end of their names, whatever stands between,
        // and passes over everything else below the home.
        if (!entry.is_regular_file() ||
            entry.path().filename().string().rfind("HKEY_CURRENT_USER.", 0) != 0 ||
            entry.path().extension() != ".reg")
            continue;
        found = true;
        struct stat info {};
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        // The file must belong to the account and be closed to everyone else.
        EXPECT_EQ(info.st_uid, uid_) << entry.path();
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    }
    EXPECT_TRUE(found) << "the account's registry file is not below its home";
}

// The same holds for the J-5 distribution defaults and the rollback
// distribution's, kept as two files each: a plain account starts from the
// installation's, saves its own and reads them back (in a copy the caller
// removes, its alone), and the core defaults read its own core file; root's
// own and the installation's files stay as they were, and forgetting the
// account's own leaves the installation's too.
TEST_F(ObjectsAccount, APlainAccountKeepsDistributionDefaultsOfItsOwn) {
    // What differs between the two kinds: the object type, the folder below the preferences and
    // the second file. The first file is job.cf for both.
    struct Kind {
        uint32_t type;
        const char* folder;
        const char* second;
    };
    const Kind kinds[] = {{VX_J5_DEFAULTS_LOCAL, "defaults", "core.cf"},
                          {VX_ROLLBACK_DEFAULTS_LOCAL, "rollback_defaults", "erb.cf"}};
    const std::string preferences = keytables_get_j5_preferences_dir();
    std::vector<std::string> files;
    for (const Kind& kind : kinds) {
        const std::string folder = preferences + "/" + kind.folder;
        fs::create_directories(folder);
        for (const char* name : {"job.cf", kind.second}) {
            files.push_back(folder + "/" + name);
            // Each file names itself in its text, so a check can tell job.cf from the second one.
            vxtest::write_file(files.back(),
                               std::string("[Replication]\nJob Name=installed ") + name + "\n");
            // Readable by all, so that the plain account can start from these files.
            chmod(files.back().c_str(), 0644);
        }
        chmod(folder.c_str(), 02775);
    }
    open_to_every_account(preferences);
    // Set after the folder was opened to all, so that this is the mode that remains.
    chmod(preferences.c_str(), 02775);
    // The shared temporary folder, where a retrieval's copy is made.
    const std::string temp = keytables_get_temp_dir();
    open_to_every_account(temp);
    // Everyone may create entries here, but with the sticky bit an account cannot remove another
    // one's.
    chmod(temp.c_str(), 01777);
    // The folders themselves are watched as well, for a change of owner or mode.
    files.push_back(preferences + "/defaults");
    files.push_back(preferences + "/rollback_defaults");
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(facts(file));

    // A source directory of the two files, as a console writes it.
    auto source = [](const std::string& at, const Kind& kind, const std::string& whose) {
        // The password goes into both files, to show that an account's own copy is handed back in
        // full.
        fs::create_directories(at);
        for (const char* name : {"job.cf", kind.second})
            vxtest::write_file(at + "/" + name, "[Replication]\nJob Name=" + whose + " " + name +
                                                    "\n[Connection]\nPassword=Own-Secret\n");
    };
    // What a retrieval hands out, file by file, and whether the copy was
    // the caller's alone; the copy is then removed.
    auto retrieve = [](const Kind& kind) {
        // Gives the contents of both files in one string, or a text with "failed" in it. It serves
        // in the child as well as in the parent, so it reports by text and not by expectations.
        nodelink_object_request request{kind.type, nullptr};
        char dir[NODELINK_CONTAINER_DIR_SIZE] = {};
        if (!nodelink_retrieve_container(nullptr, &request, dir))
            return std::string("failed: retrieving: ") + err_get_error_msg();
        std::string said;
        struct stat info {};
        // The directory must belong to whoever asked and have mode 0700, the files in it 0600. A
        // deviation is added to the text and the reading goes on.
        if (stat(dir, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 0777) != 0700)
            said += "failed: the copy is not the caller's alone\n";
        for (const char* name : {"job.cf", kind.second}) {
            const std::string file = std::string(dir) + "/" + name;
            if (stat(file.c_str(), &info) != 0 || (info.st_mode & 0777) != 0600)
                said += std::string("failed: ") + name + " is not the caller's alone\n";
            said += vxtest::read_file(file);
        }
        // The copy belongs to the caller, who has to remove it.
        fs::remove_all(dir);
        return said;
    };

    // Root has J-5 defaults of its own already.
    const std::string roots = dir_.file("roots");
    source(roots, kinds[0], "root's own");
    nodelink_object_request j5{VX_J5_DEFAULTS_LOCAL, nullptr};
    // Root's own save comes first, so the account's first reading below can show that it gets the
    // installation's files and not root's.
    ASSERT_EQ(nodelink_store_container(nullptr, &j5, roots.c_str()), 1) << error();
    EXPECT_FALSE(fs::exists(roots)) << "the store takes the source";

    const std::string home = home_;
    const std::string answer = as_account([&] {
        std::string said;
        for (const Kind& kind : kinds) {
            // Both files of the kind must be the installation's, not just the first.
            const std::string first = retrieve(kind);
            if (first.find("Job Name=installed job.cf") == std::string::npos ||
                first.find(std::string("Job Name=installed ") + kind.second) == std::string::npos)
                return "failed: the installation's defaults are not the start: " + first;
            // The source lies below the account's home, where it may write. The store takes the
            // directory away, which the parent checks at the end.
            const std::string own = home + "/" + kind.folder;
            source(own, kind, "own " + std::to_string(kind.type));
            nodelink_object_request request{kind.type, nullptr};
            if (!nodelink_store_container(nullptr, &request, own.c_str()))
                return std::string("failed: saving: ") + err_get_error_msg();
            said += retrieve(kind);
        }
        // The core defaults are asked for as a single object, although they were saved as one file
        // of the pair.
        nodelink_object_request core{VX_CORE_DEFAULTS_LOCAL, nullptr};
        char* buffer = nullptr;
        int size = 0;
        if (!nodelink_retrieve_object(nullptr, &core, &buffer, &size))
            return std::string("failed: the core defaults: ") + err_get_error_msg();
        // This label and the one after the deletion divide the answer, so the parent can look into
        // each part by itself.
        said += "core defaults: " + std::string(buffer, static_cast<size_t>(size));
        nodelink_free_object_buf(buffer);
        // Forgetting its own brings the installation's back.
        nodelink_object_request request{VX_ROLLBACK_DEFAULTS_LOCAL, nullptr};
        // Deleting the defaults removes the account's own; the retrieval after it must give the
        // installation's files again.
        if (!nodelink_delete_container(nullptr, &request))
            return std::string("failed: forgetting: ") + err_get_error_msg();
        said += "after forgetting: " + retrieve(kinds[1]);
        return said;
    });
    // Searches the whole answer, because retrieve() may add its "failed" in the middle of the
    // text.
    EXPECT_EQ(answer.find("failed"), std::string::npos) << answer;
    for (const Kind& kind : kinds) {
        for (const char* name : {"job.cf", kind.second})
            EXPECT_NE(answer.find("Job Name=own " + std::to_string(kind.type) + " " + name),
                      std::string::npos)
                << answer;
    }
    EXPECT_NE(answer.find("Password=Own-Secret"), std::string::npos) << "its own, in full";
    const size_t core = answer.find("core defaults: ");
    ASSERT_NE(core, std::string::npos) << answer;
    // Cut out between the two labels: the retrieval before them also holds a core.cf text, which
    // would otherwise satisfy the check.
    EXPECT_NE(answer.substr(core, answer.find("after forgetting") - core)
                  .find("Job Name=own " + std::to_string(VX_J5_DEFAULTS_LOCAL) + " core.cf"),
              std::string::npos)
        << answer;
    // The wanted text must follow the label directly, so a reading that still began with the
    // account's own files would not match.
    EXPECT_NE(answer.find("after forgetting: [Replication]\nJob Name=installed job.cf"),
              std::string::npos)
        << answer;
    // Nothing of the account's is left below its home but its registry.
    for (const Kind& kind : kinds) EXPECT_FALSE(fs::exists(home_ + "/" + kind.folder));

    // Root's own and the installation's files are as they were.
    const std::string mine = retrieve(kinds[0]);
    EXPECT_NE(mine.find("Job Name=root's own core.cf"), std::string::npos) << mine;
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(facts(files[i]), before[i]) << files[i];
}

// The distribution defaults' files are never taken through a link: not
// from the installation's folder (the administrators may write it), nor
// from the directory a save hands over.
// Settings a console keeps of its own: kept and read back by name, none
// kept is no error, a text the reader refuses is not kept, and no name
// reaches the stored objects' own copies.
TEST_F(Objects, AccountSettingsAreKeptByNameApartFromTheObjects) {
    // Turns a failed retrieval into "none", a word that no stored text in this test consists of.
    auto read = [](const char* name) {
        char* buffer = nullptr;
        int size = 0;
        if (!nodelink_retrieve_account_settings(name, &buffer, &size)) return std::string("none");
        std::string text(buffer, static_cast<size_t>(size));
        nodelink_free_object_buf(buffer);
        return text;
    };
    // Emptied first, so that the empty message checked below speaks for this reading alone.
    err_clear_error_stack();
    EXPECT_EQ(read("Host Defaults"), "none");
    EXPECT_STREQ(err_get_error_msg(), "") << "none kept is no error";

    const std::string host = "[Node General]\nNode Name=web\n";
    ASSERT_EQ(nodelink_store_account_settings("Host Defaults", host.data(),
                                              static_cast<int>(host.size())),
              1)
        << error();
    EXPECT_NE(read("Host Defaults").find("Node Name=web"), std::string::npos);

    // The section's closing bracket is missing, so the text cannot be read. The store must fail
    // and leave the former text in place.
    const std::string damaged = "[Node General\nNode Name=x\n";
    EXPECT_EQ(nodelink_store_account_settings("Host Defaults", damaged.data(),
                                              static_cast<int>(damaged.size())),
              0);
    EXPECT_NE(read("Host Defaults").find("Node Name=web"), std::string::npos) << "kept as it was";

    // The preferences' value name reaches no preferences.
    const std::string preferences = "[General]\nRefresh=7\n";
    // Stored first, so that the settings saved next under the preferences' value name would have
    // something to overwrite.
    nodelink_object_request own{VX_PREFERENCES_LOCAL, nullptr};
    ASSERT_EQ(nodelink_store_object(nullptr, &own, preferences.data(),
                                    static_cast<int>(preferences.size())),
              1);
    ASSERT_EQ(nodelink_store_account_settings("QMT", host.data(), static_cast<int>(host.size())),
              1);
    EXPECT_NE(retrieved(VX_PREFERENCES_LOCAL).find("Refresh=7"), std::string::npos);

    // A name is required: neither an empty nor a null one is accepted.
    EXPECT_EQ(nodelink_store_account_settings("", host.data(), static_cast<int>(host.size())), 0);
    EXPECT_EQ(nodelink_store_account_settings(nullptr, host.data(), 1), 0);
}

TEST_F(Objects, DistributionDefaultsFollowNoLink) {
    // The link's target lies outside both folders, and its text marks any place that it leaks
    // into.
    const std::string leaked = dir_.file("elsewhere.cf");
    vxtest::write_file(leaked, "[Replication]\nJob Name=leaked\n");
    const std::string installed = std::string(keytables_get_j5_preferences_dir()) + "/defaults";
    fs::create_directories(installed);
    vxtest::write_file(installed + "/core.cf", "[Replication]\nJob Name=installed\n");
    // One file is a real one and the other a link, so the folder as a whole looks usable.
    fs::create_symlink(leaked, installed + "/job.cf");
    nodelink_object_request j5{VX_J5_DEFAULTS_LOCAL, nullptr};
    char dir[NODELINK_CONTAINER_DIR_SIZE] = {};
    // The call may refuse or hand out a copy without the linked text; both are accepted as long as
    // the target's contents do not appear.
    if (nodelink_retrieve_container(nullptr, &j5, dir)) {
        EXPECT_EQ(vxtest::read_file(std::string(dir) + "/job.cf").find("leaked"),
                  std::string::npos);
        fs::remove_all(dir);
    }

    const std::string source = dir_.file("source");
    fs::create_directories(source);
    vxtest::write_file(source + "/core.cf", "[Replication]\nJob Name=own\n");
    fs::create_symlink(leaked, source + "/job.cf");
    // A save is stricter than a retrieval: one link in the source refuses the whole directory,
    // although core.cf could be read.
    EXPECT_EQ(nodelink_store_container(nullptr, &j5, source.c_str()), 0);
    EXPECT_TRUE(error_has("cannot read")) << error();
    // With the link gone, the installation's folder holds core.cf alone, and that is enough for a
    // retrieval.
    fs::remove(installed + "/job.cf");
    ASSERT_EQ(nodelink_retrieve_container(nullptr, &j5, dir), 1) << error();
    // The installation's text and not "own" shows that the readable file was not saved before the
    // link was refused.
    EXPECT_EQ(vxtest::read_file(std::string(dir) + "/core.cf"),
              "[Replication]\nJob Name=installed\n")
        << "nothing of the refused save is kept";
    fs::remove_all(dir);
}

TEST_F(Objects, RemoteObjectsGoToTheController) {
    FakeHub hub;
    hub.on(6, 55, [](const Request&, Answer& a) { a.success(); });
    hub.on(2, 26,
           [](const Request&, Answer& a) { a.success().code(201).code(230).v(260, "[Prefs]\n"); });
    // Two entries, each closed by code 10. The second has no description and carries a field 777
    // that the reader must skip.
    hub.on(2, 29, [](const Request&, Answer& a) {
        a.success()
            .code(201)
            .code(232)
            .i(262, 16)
            .s(263, "shared")
            .s(264, "a template")
            .code(10)
            .i(262, 1)
            .s(263, "mine")
            .i(777, 3)
            .code(10);
    });
    session_ = connected(hub);
    nodelink_object_request prefs{VX_PREFERENCES_COMMON, nullptr};
    // The length is the text's own, without a terminator: seven characters and a line feed make 8.
    ASSERT_EQ(nodelink_store_object(session_, &prefs, "[Prefs]\n", 8), 1) << error();
    // The request has no name, so field 82, which carries it in the container requests below, is
    // left out.
    EXPECT_EQ(hub.commands().at(0).codes(), (std::vector<int>{81, 80}));
    char* buffer = nullptr;
    int size = 0;
    ASSERT_EQ(nodelink_retrieve_object(session_, &prefs, &buffer, &size), 1) << error();
    EXPECT_EQ(std::string(buffer, size), "[Prefs]\n");
    nodelink_free_object_buf(buffer);
    // Kinds can be combined in one search, and each object comes back with its own kind: 1 for
    // "mine" and 16 for "shared".
    stored_object_search_context* context =
        nodelink_init_stored_object_enum(session_, VX_TEMPLATE_COMMON | VX_TEMPLATE_USER_SPECIFIC);
    ASSERT_NE(context, nullptr) << error();
    EXPECT_EQ(names_of(context), (std::vector<std::string>{"mine:1", "shared:16"}));
    nodelink_close_stored_object_enum(context);
    // A common object needs a session, while the local kinds above work with null.
    EXPECT_EQ(nodelink_store_object(nullptr, &prefs, "x", 1), 0);
    EXPECT_TRUE(error_has("session")) << error();
}

TEST_F(Objects, ContainerExistenceAndDeletion) {
    nodelink_object_request rollback{VX_ROLLBACK_DEFAULTS_COMMON, nullptr};
    int exists = 0;
    // No hub exists yet, so the answer for this kind cannot come from a server.
    ASSERT_EQ(nodelink_is_container(nullptr, &rollback, &exists), 1) << error();
    EXPECT_EQ(exists, 1) << "known without asking anyone";

    make_container("Alpha", {"j1"});
    nodelink_object_request alpha{VX_CONTAINER_LOCAL, "Alpha"};
    ASSERT_EQ(nodelink_is_container(nullptr, &alpha, &exists), 1);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(nodelink_delete_container(nullptr, &alpha), 1) << error();
    EXPECT_FALSE(fs::exists(containers() + "/Alpha"));
    // Deleting a container that is not there succeeds, but leaves a message on the error stack.
    ASSERT_EQ(nodelink_delete_container(nullptr, &alpha), 1);
    EXPECT_TRUE(error_has("container <Alpha> does not exist")) << error();

    FakeHub hub;
    // The existence query is answered with 277 for a container that is there and 276 for one that
    // is not.
    hub.on(2, 36, [](const Request& r, Answer& a) {
        a.success().code(201).code(275).code(r.find(82)->bytes == "there" ? 277 : 276);
    });
    session_ = connected(hub);
    nodelink_object_request remote{VX_CONTAINER_COMMON, "there"};
    ASSERT_EQ(nodelink_is_container(session_, &remote, &exists), 1) << error();
    EXPECT_EQ(exists, 1);
    remote.object_name = "gone";
    ASSERT_EQ(nodelink_is_container(session_, &remote, &exists), 1);
    // A container that does not exist is a successful answer with 0, not a failed call.
    EXPECT_EQ(exists, 0);
}

TEST_F(Objects, StoringOverALocalContainerKeepsABackupUntilItIsDone) {
    make_container("Beta", {"old"});
    // Takes the name a backup would get first, so the store has to pick another, here with a 0 at
    // the end.
    fs::create_directories(containers() + "/Beta____CRITICAL_SAVE");
    std::string source = file("incoming");
    fs::create_directories(source);
    // The incoming directory has a container file but not the old job, to show whether the store
    // replaces or merges.
    vxtest::write_file(source + "/Beta.mcf", "[Jobs]\n");
    vxtest::write_file(source + "/new.cf", "[General]\n");
    nodelink_object_request beta{VX_CONTAINER_LOCAL, "Beta"};
    ASSERT_EQ(nodelink_store_container(nullptr, &beta, source.c_str()), 1) << error();
    EXPECT_TRUE(fs::exists(containers() + "/Beta/new.cf"));
    // The old job is gone, so the container was replaced as a whole; the source directory is used
    // up by the store.
    EXPECT_FALSE(fs::exists(containers() + "/Beta/old.cf"));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_FALSE(fs::exists(containers() + "/Beta____CRITICAL_SAVE0")) << "removed after success";
    EXPECT_TRUE(fs::exists(containers() + "/Beta____CRITICAL_SAVE")) << "the taken name is left";

    // A local update needs neither a target nor a source directory here and leaves the container's
    // files in place.
    EXPECT_EQ(nodelink_update_container(nullptr, VX_UPDATE, &beta, nullptr, nullptr), 1);
    EXPECT_TRUE(fs::exists(containers() + "/Beta/new.cf"));
}

TEST_F(Objects, LocalRenameAndCopyRenameTheContainerFileToo) {
    make_container("A", {"j1", "j2"});
    nodelink_object_request a{VX_CONTAINER_LOCAL, "A"};
    nodelink_object_request b{VX_CONTAINER_LOCAL, "B"};
    nodelink_object_request c{VX_CONTAINER_LOCAL, "C"};
    // The directory, the container file and the name written inside that file all have to change
    // together.
    ASSERT_EQ(nodelink_update_container(nullptr, VX_RENAME, &a, &b, nullptr), 1) << error();
    EXPECT_TRUE(fs::exists(containers() + "/B/B.mcf"));
    EXPECT_NE(vxtest::read_file(containers() + "/B/B.mcf").find("Container name=B"),
              std::string::npos);
    ASSERT_EQ(nodelink_update_container(nullptr, VX_COPY, &b, &c, nullptr), 1) << error();
    // A copy leaves its source complete.
    EXPECT_TRUE(fs::exists(containers() + "/B/j2.cf"));
    EXPECT_TRUE(fs::exists(containers() + "/C/j2.cf"));
    // C exists by now: a copy onto an existing container is refused instead of replacing it.
    EXPECT_EQ(nodelink_update_container(nullptr, VX_COPY, &b, &c, nullptr), 0);
    EXPECT_TRUE(error_has("already exists")) << error();

    stored_object_search_context* context =
        nodelink_init_stored_container_enum(nullptr, VX_CONTAINER_LOCAL);
    ASSERT_NE(context, nullptr);
    std::vector<std::string> seen;
    // Containers have their own functions for stepping and closing, and each record is freed by
    // the caller.
    while (nodelink_stored_container* record = nodelink_get_next_stored_container(context)) {
        seen.push_back(std::string(record->name) + "/" + record->description + "/" +
                       std::to_string(record->jobs_count));
        nodelink_free_buffer(record);
    }
    std::sort(seen.begin(), seen.end());
    // Both still carry A's description and its two jobs: rename and copy change the name and
    // nothing else that is listed.
    EXPECT_EQ(seen, (std::vector<std::string>{"B/about A/2", "C/about A/2"}));
    nodelink_close_stored_container_enum(context);
}

TEST_F(Objects, RemoteContainersComeIntoANewDirectory) {
    FakeHub hub;
    std::string j1 = file("served-j1");
    vxtest::write_file(j1, "[General]\nJob Name=j1\n");
    // While this is empty the second file gets its proper name, j1.cf; set to something else, it
    // replaces that name in the next answer.
    std::string bad_name;
    hub.on(2, 36, [](const Request&, Answer& a) { a.success().code(201).code(275).code(277); });
    hub.on(2, 27, [&](const Request&, Answer& a) {
        a.success().code(201).code(231);
        // Each file is one group: 265 opens it, 266 gives the name, 267 the contents, and 10
        // closes it.
        a.code(265).s(266, "Gamma.mcf").att(267, j1).code(10);
        a.code(265).s(266, bad_name.empty() ? "j1.cf" : bad_name.c_str()).att(267, j1).code(10);
    });
    session_ = connected(hub);
    nodelink_object_request gamma{VX_CONTAINER_COMMON, "Gamma"};
    char dir[NODELINK_CONTAINER_DIR_SIZE];
    ASSERT_EQ(nodelink_retrieve_container(session_, &gamma, dir), 1) << error();
    // The call picks the directory and writes its path into the caller's buffer. The rest of the
    // name is left open; the test fixes just its beginning.
    EXPECT_EQ(std::string(dir).rfind(root() + "/temp/nodelink_container", 0), 0u) << dir;
    EXPECT_EQ(vxtest::read_file(std::string(dir) + "/j1.cf"), "[General]\nJob Name=j1\n");
    EXPECT_TRUE(fs::exists(std::string(dir) + "/Gamma.mcf"));

    // Two steps up from the new directory below temp lead to the root itself, which is where the
    // last check looks for the file.
    bad_name = "../../escaped.cf";
    EXPECT_EQ(nodelink_retrieve_container(session_, &gamma, dir), 0);
    EXPECT_TRUE(error_has("failed to process object")) << error();
    EXPECT_FALSE(fs::exists(root() + "/escaped.cf"));
}

TEST_F(Objects, LocalToRemoteRenameKeepsTheContainerWhenTheStoreFails) {
    make_container("Delta", {"j1"});
    FakeHub hub;
    // Held by reference in the handler, so the same rename can be tried first against a refusing
    // and then against a willing controller.
    bool refuse = true;
    // The target is reported as not there, so the rename has no existing container in its way.
    hub.on(2, 36, [](const Request&, Answer& a) { a.success().code(201).code(275).code(276); });
    hub.on(6, 56, [&refuse](const Request&, Answer& a) {
        if (refuse)
            a.error("disk full on the controller");
        else
            a.success();
    });
    session_ = connected(hub);
    nodelink_object_request delta{VX_CONTAINER_LOCAL, "Delta"};
    nodelink_object_request shared{VX_CONTAINER_COMMON, "Delta"};
    // Across hosts a rename is a store followed by a deletion, so the local container may go only
    // after the controller has accepted its files.
    EXPECT_EQ(nodelink_update_container(session_, VX_RENAME, &delta, &shared, nullptr), 0);
    EXPECT_TRUE(error_has("disk full on the controller")) << error();
    EXPECT_TRUE(fs::exists(containers() + "/Delta/j1.cf")) << "not lost";

    refuse = false;
    // The same call works the second time because the first one left everything in place.
    ASSERT_EQ(nodelink_update_container(session_, VX_RENAME, &delta, &shared, nullptr), 1)
        << error();
    EXPECT_FALSE(fs::exists(containers() + "/Delta"));
    // The store is the last request: deleting the local container afterwards needs nothing from
    // the controller.
    Request store = hub.commands().back();
    EXPECT_EQ(store.request, 56);
    // There is one field 85 for each file sent, so a container with one job makes 2.
    EXPECT_EQ(store.count(85), 2) << "the container file and the job file";
    EXPECT_EQ(store.find(82)->bytes, "Delta");
}

TEST_F(Objects, RemoteToLocalRenameBringsItHomeAndDeletesTheControllersCopy) {
    FakeHub hub;
    std::string mcf = file("served-mcf");
    vxtest::write_file(mcf, "[Jobs]\r\nContainer name=Epsilon\r\n");
    // Answers by the kind asked about: the common container is there, one specific to the user is
    // not.
    hub.on(2, 36, [](const Request& r, Answer& a) {
        a.success().code(201).code(275).code(r.find(81)->number == VX_CONTAINER_COMMON ? 277 : 276);
    });
    // The container file is served under its old name, so renaming it to Zeta.mcf has to happen on
    // this host.
    hub.on(2, 27, [&mcf](const Request&, Answer& a) {
        a.success().code(201).code(231).code(265).s(266, "Epsilon.mcf").att(267, mcf).code(10);
    });
    hub.on(6, 32, [](const Request&, Answer& a) { a.success(); });
    hub.on(6, 34, [](const Request&, Answer& a) { a.success(); });
    session_ = connected(hub);
    nodelink_object_request remote{VX_CONTAINER_COMMON, "Epsilon"};
    nodelink_object_request mine{VX_CONTAINER_USER_SPECIFIC, "Epsilon"};
    nodelink_object_request local{VX_CONTAINER_LOCAL, "Zeta"};
    ASSERT_EQ(nodelink_update_container(session_, VX_RENAME, &remote, &local, nullptr), 1)
        << error();
    EXPECT_TRUE(fs::exists(containers() + "/Zeta/Zeta.mcf"));
    // The controller's copy is deleted by the last request, after the files have been fetched.
    EXPECT_EQ(hub.commands().back().request, 32);
    // With both ends on the controller no files travel: one request with the old and new kind and
    // name does it all.
    ASSERT_EQ(nodelink_update_container(session_, VX_RENAME, &remote, &mine, nullptr), 1)
        << error();
    Request rename = hub.commands().back();
    EXPECT_EQ(rename.codes(), (std::vector<int>{76, 77, 78, 79}));
    // Field 78 holds the kind of the target, the user's own.
    EXPECT_EQ(rename.find(78)->number, static_cast<uint32_t>(VX_CONTAINER_USER_SPECIFIC));
}

}  // namespace
}  // namespace nltest
