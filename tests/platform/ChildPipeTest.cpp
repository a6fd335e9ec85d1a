// Windows only: the named pipes between the updater and a child.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <aclapi.h>

#include "platform/Process.h"

namespace rq7150::platform {
namespace {

const std::filesystem::path testChild = RQ7150_TEST_CHILD;

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::wstring pipeName(HANDLE pipe) {
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t));
    const auto info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(pipe, FileNameInfo, info, static_cast<DWORD>(buffer.size()))) return {};
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

std::vector<unsigned char> currentUserSid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    return std::vector<unsigned char>(static_cast<unsigned char*>(sid),
                                      static_cast<unsigned char*>(sid) + GetLengthSid(sid));
}

// Each of the three pipes has a name of 128 random bits (not one that another user could work
// out, such as our process id and a count), an access list that admits the current user alone, and no room for
// anybody else: neither a second server instance nor another client can join it.
TEST(ChildPipeTest, PipesAreRandomlyNamedPrivateAndClosedToOthers) {
    Process child(testChild, {"cat"}, std::filesystem::temp_directory_path());
    const std::vector<HANDLE> ourEnds = {handleOf(child.input().handle()), handleOf(child.output()->handle()),
                                         handleOf(child.errorOutput()->handle())};
    const std::vector<unsigned char> user = currentUserSid();
    const std::wregex randomName(LR"(\\rq7150-[0-9a-f]{32})");
    std::set<std::wstring> names;
    for (const HANDLE pipe : ourEnds) {
        const std::wstring name = pipeName(pipe);
        EXPECT_TRUE(std::regex_match(name, randomName)) << std::filesystem::path(name).string();
        names.insert(name);

        PACL acl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                                  &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(acl, nullptr);
        EXPECT_EQ(acl->AceCount, 1);
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, 0, &ace));
        const auto allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_TRUE(EqualSid(&allowed->SidStart, const_cast<unsigned char*>(user.data())));
        LocalFree(descriptor);

        const std::wstring path = L"\\\\.\\pipe" + name;
        const HANDLE client =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(client, INVALID_HANDLE_VALUE);
        if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
        const HANDLE server = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                               PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
        EXPECT_EQ(server, INVALID_HANDLE_VALUE);
        if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
    }
    EXPECT_EQ(names.size(), 3u);
    child.input().close();
    EXPECT_EQ(child.waitForExit(), 0);
}

}  // namespace
}  // namespace rq7150::platform
