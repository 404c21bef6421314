// Replaced by veskora-server when it serves this build: it names the server
// the page talks to. Elsewhere the build's own addresses apply.
