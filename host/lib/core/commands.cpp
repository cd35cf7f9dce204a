#include "core/commands.hpp"

#include "core/address_rules.hpp"
#include "core/app_identity.hpp"
#include "core/window_set.hpp"

namespace neugeut::host {

namespace {

Result<std::string> text_argument(const nlohmann::json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return fail("주소가 이상해요: " + std::string(key) + " 값이 텍스트가 아니에요");
    return found->get<std::string>();
}

} // namespace

Result<nlohmann::ordered_json> Commands::call(std::string_view command, const nlohmann::json& args) {
    if (command == "app_info")
        return app_info();
    if (command == "lol_status")
        return lol_status();
    if (command == "service_status")
        return service_status();
    if (command == "open_video") {
        auto address = NEUGEUT_TRY(text_argument(args, "url"));
        NEUGEUT_TRY(open_video(address));
        return nlohmann::ordered_json(nullptr);
    }
    if (command == "opener.open") {
        NEUGEUT_TRY(open_address(args));
        return nlohmann::ordered_json(nullptr);
    }
    if (command == "process.restart") {
        m_shell.process().restart();
        return nlohmann::ordered_json(nullptr);
    }
    return fail("알 수 없는 명령이에요: " + std::string(command));
}

nlohmann::ordered_json Commands::app_info() const {
    nlohmann::ordered_json info;
    info["name"] = identity::PRODUCT_NAME;
    info["version"] = m_version;
    info["shellVersion"] = m_shell.version();
    info["os"] = identity::OS_NAME;
    info["updates"] =
        m_no_self_update ? nlohmann::ordered_json(*m_no_self_update) : nlohmann::ordered_json(nullptr);
    info["serviceUrl"] =
        m_service_address ? nlohmann::ordered_json(*m_service_address) : nlohmann::ordered_json(nullptr);
    return info;
}

nlohmann::ordered_json Commands::lol_status() const {
    return m_lol_state.current().to_json();
}

nlohmann::ordered_json Commands::service_status() const {
    // A host that runs no service of its own knows of no outage.
    return m_service_status ? m_service_status->current().to_json()
                            : local_service::ServiceStatus{}.to_json();
}

Result<void> Commands::open_video(std::string_view address) {
    // 1-2. Refuse anything but an https address on YouTube's hosts before any window is touched.
    auto checked = NEUGEUT_TRY(check_video_address(address));
    auto& windows = m_shell.windows();
    // 3. Reuse the window where it is: navigate, then bring it back in front of the user.
    if (auto* video = windows.find(WindowLabel::Video)) {
        NEUGEUT_TRY(video->navigate(checked));
        (void)video->show();
        (void)video->unminimize();
        (void)video->focus();
        return {};
    }
    // 4. Otherwise open it afresh at its default size.
    NEUGEUT_TRY(windows.create(window_set::video_window(checked)));
    return {};
}

Result<void> Commands::open_address(const nlohmann::json& args) {
    auto address = NEUGEUT_TRY(text_argument(args, "url"));
    // Letting a page choose which program runs is more than opening an address; the screens always open
    // with the system's default program.
    if (auto with = args.find("with"); with != args.end() && !with->is_null())
        return fail(std::string("주소는 기본 프로그램으로만 열 수 있어요"));
    auto checked = NEUGEUT_TRY(check_openable_address(address));
    return m_shell.opener().open(checked);
}

} // namespace neugeut::host
