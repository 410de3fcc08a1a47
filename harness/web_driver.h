// The browser build of the viewer (build-web) in headless Chromium, driven
// through web/driver.mjs, a node process that speaks a line protocol on its
// standard input and output.
#ifndef ZENTIL_HARNESS_WEB_DRIVER_H
#define ZENTIL_HARNESS_WEB_DRIVER_H

#include <memory>
#include <optional>
#include <string>

#include "driver.h"
#include "process.h"

// The browser build's folder: the page, the viewer and its shaders.
const std::string& webViewerDir();

class WebDriver : public ViewerDriver {
public:
    // The page loaded with the viewer; null, and why in `error`, if not.
    static std::unique_ptr<WebDriver> start(const ViewerStart& how, std::string& error);
    ~WebDriver() override;
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    bool openWindow(int width, int height, std::chrono::milliseconds patience) override;
    bool resize(int width, int height) override;
    bool sendKey(unsigned char key) override;
    Image grab() override;
    bool running() override;
    std::optional<int> waitExit(std::chrono::milliseconds timeout) override;
    std::string stderrText() override;
    std::string error() const override { return error_; }

    // What only the page shows: the status line under the canvas, and the
    // frames the viewer has drawn so far (counted from outside the page).
    std::string statusText();
    std::optional<long> draws();
    // Returns once the page shows everything drawn before the call.
    bool settle();

private:
    WebDriver() = default;
    bool launch(const ViewerStart& how);
    // One request; the reply's payload after "ok", or nothing (and why, in
    // error_).
    std::optional<std::string> request(const std::string& line, std::chrono::milliseconds timeout);
    std::optional<int> statusFrom(const std::string& state);

    std::unique_ptr<ChildProcess> node_;
    std::string error_;
};

#endif
