// The logic of the "Spool remoto" options: the form's check, and what saving it stores.
#include "app/RemoteSpoolOptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <unistd.h>

namespace spoolar {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test gets its own folder under the temp directory, named by process id and a random number
// so that two runs at once do not share a settings file.
class RemoteSpoolOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device rd;
        m_dir = fs::temp_directory_path() /
                ("remoteoptions-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(m_dir);
    }
    // Removes the folder and the spoolar.ini that the test saved in it.
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path file() const { return m_dir / "spoolar.ini"; }

    // The "good" case below shows that problemOf accepts this form. The blanks around the host are
    // trimmed when it is saved, and passive and verifyCertificate are both off so the saving test
    // can read them back as false.
    static RemoteSpoolForm goodForm()
    {
        RemoteSpoolForm form;
        form.host = " ftp.example.com ";
        form.port = "2121";
        form.user = "spool";
        form.folder = "/dati/spool";
        form.passive = false;
        form.verifyCertificate = false;
        return form;
    }

    fs::path m_dir;
};

TEST_F(RemoteSpoolOptionsTest, FormThatCannotBeUsedIsRefusedWithTheFieldNamed)
{
    // Each case changes one field of goodForm; message is a piece of the text that problemOf must
    // return, or nullptr when the form must be accepted.
    struct Case
    {
        const char* what;
        void (*change)(RemoteSpoolForm&);
        const char* message; // nullptr: accepted
    };
    // Ports are refused at 0 and at 65536, and when not a number or empty. A folder without a host
    // is refused, but with both empty the form is accepted, as the remote spool being off.
    const Case cases[] = {
        {"good", [](RemoteSpoolForm&) {}, nullptr},
        {"port 0", [](RemoteSpoolForm& f) { f.port = "0"; }, "porta"},
        {"port too big", [](RemoteSpoolForm& f) { f.port = "65536"; }, "porta"},
        {"port not a number", [](RemoteSpoolForm& f) { f.port = "21a"; }, "porta"},
        {"port empty", [](RemoteSpoolForm& f) { f.port = ""; }, "porta"},
        {"host with a blank", [](RemoteSpoolForm& f) { f.host = "ftp example"; }, "server"},
        {"host with a line break", [](RemoteSpoolForm& f) { f.host = "ftp\r\nx"; }, "server"},
        {"folder without host", [](RemoteSpoolForm& f) { f.host = ""; }, "Indicare il server"},
        {"no folder, no host (off)",
         [](RemoteSpoolForm& f) {
             f.host = "";
             f.folder = "";
         },
         nullptr},
        {"user with a line break", [](RemoteSpoolForm& f) { f.user = "a\nPASS b"; }, "utente"},
        {"new password empty", [](RemoteSpoolForm& f) { f.passwordChange = PasswordChange::Set; },
         "password"},
        {"folder with a control character", [](RemoteSpoolForm& f) { f.folder = "a\tb"; },
         "cartella"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh good form for each case, so only the one change is checked.
        RemoteSpoolForm form = goodForm();
        c.change(form);
        const auto problem = RemoteSpoolOptions::problemOf(form);
        // value_or("") turns an accepted form into a failed match rather than a bad access.
        if (c.message)
            EXPECT_THAT(problem.value_or(""), HasSubstr(c.message));
        else
            EXPECT_EQ(problem, std::nullopt);
    }
}

TEST_F(RemoteSpoolOptionsTest, SavingStoresTheFieldsAndChangesThePasswordOnlyWhenAsked)
{
    // The file starts with a stored password that the form built from it does not show.
    ProgramSettings settings;
    settings.password = "vecchia";
    ASSERT_TRUE(settings.save(file()));

    // Kept: the form never carries the stored password.
    RemoteSpoolForm form = RemoteSpoolOptions::formOf(settings);
    EXPECT_EQ(form.passwordChange, PasswordChange::Keep);
    // goodForm leaves passwordChange at its default, and after apply the stored password is still
    // "vecchia".
    form = goodForm();
    ASSERT_EQ(RemoteSpoolOptions::apply(form, settings, file()), std::nullopt);
    ProgramSettings stored;
    stored.load(file());
    EXPECT_EQ(stored.host, "ftp.example.com");
    EXPECT_EQ(stored.port, 2121);
    EXPECT_EQ(stored.user, "spool");
    EXPECT_EQ(stored.ftpPath, "/dati/spool");
    EXPECT_FALSE(stored.passive);
    EXPECT_FALSE(stored.verifyCertificate);
    EXPECT_EQ(stored.password, "vecchia");
    // apply also updates the settings object it was given, not only the file.
    EXPECT_EQ(settings.host, "ftp.example.com");

    // A password stored meanwhile by --set-remote-password is the one kept (and used).
    ProgramSettings other;
    // Another writer changes the file between two applies; with Keep, apply takes the file's
    // password into settings instead of writing its own older copy back.
    other.load(file());
    other.password = "dal terminale";
    ASSERT_TRUE(other.save(file()));
    ASSERT_EQ(RemoteSpoolOptions::apply(form, settings, file()), std::nullopt);
    EXPECT_EQ(settings.password, "dal terminale");
    stored.load(file());
    EXPECT_EQ(stored.password, "dal terminale");

    // Set stores newPassword; Remove stores an empty password.
    form.passwordChange = PasswordChange::Set;
    form.newPassword = "nuova";
    ASSERT_EQ(RemoteSpoolOptions::apply(form, settings, file()), std::nullopt);
    stored.load(file());
    EXPECT_EQ(stored.password, "nuova");
    form.passwordChange = PasswordChange::Remove;
    ASSERT_EQ(RemoteSpoolOptions::apply(form, settings, file()), std::nullopt);
    stored.load(file());
    EXPECT_EQ(stored.password, "");

    // A refused form or a file that cannot be written changes nothing.
    form.port = "x";
    // A port of "x" is refused and apply returns the problem as a message.
    EXPECT_TRUE(RemoteSpoolOptions::apply(form, settings, file()).has_value());
    form.port = "21";
    form.host = "altro.example.com";
    // The folder does not exist, so saving fails even though the form is valid.
    EXPECT_THAT(RemoteSpoolOptions::apply(form, settings, m_dir / "no" / "such.ini").value_or(""),
                HasSubstr("Impossibile salvare"));
    // settings keeps host and port from the last apply that saved.
    EXPECT_EQ(settings.host, "ftp.example.com");
    EXPECT_EQ(settings.port, 2121);
}

} // namespace
} // namespace spoolar
