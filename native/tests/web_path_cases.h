#pragma once
// One table of web-build requests, run against the shared rules and against
// both places that serve the build (the host's embedded files and the
// server's web folder), each over the same small tree.

namespace veskora::web::cases {

// The tree every runner builds; each file's content is its own path.
inline constexpr const char* kFiles[] = {
    "/index.html",      "/capture.html",  "/404.html", "/legal/terms.html",
    "/docs/index.html", "/assets/app.js", "/a b.css",  "/.hidden.txt",
};

struct Case {
  const char* request;
  const char* served;  // the file answered with 200, or nullptr for the 404 page
};

inline constexpr Case kCases[] = {
    {"/", "/index.html"},
    {"", "/index.html"},
    {"/index.html", "/index.html"},
    {"/capture", "/capture.html"},
    {"/capture.html", "/capture.html"},
    {"/capture?x=1#top", "/capture.html"},
    {"/legal/terms", "/legal/terms.html"},
    {"//legal//terms", "/legal/terms.html"},
    {"/docs", "/docs/index.html"},
    {"/docs/", "/docs/index.html"},
    {"/assets/app.js", "/assets/app.js"},
    {"/a%20b.css", "/a b.css"},
    {"/legal/", nullptr},
    {"/nowhere", nullptr},
    {"/assets/app", nullptr},
    {"/capture/", nullptr},
    {"/../index.html", nullptr},
    {"/assets/../index.html", nullptr},
    {"/a/./b", nullptr},
    {"/%2e%2e/index.html", nullptr},
    {"/assets%2fapp.js", nullptr},
    {"/legal/..%2f..%2fsecret", nullptr},
    {"/index.html%00.js", nullptr},
    {"/a%5c..%5cb", nullptr},
    {"/..\\index.html", nullptr},
    {"/%zz", nullptr},
    {"/%", nullptr},
    {"/.hidden.txt", nullptr},
    {"/%2ehidden.txt", nullptr},
    {"relative", nullptr},
};

}  // namespace veskora::web::cases
