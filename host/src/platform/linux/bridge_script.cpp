/*
 * Builds the JavaScript that gives a page its host object, by filling four placeholders in a fixed
 * template. In the page, a call travels as JSON text carrying the nonce through one message
 * channel, and the reply's ok flag settles its promise. Events come back through a window function
 * whose name is made from the nonce. Stored entries take a third path: a second such function
 * feeds them to the reader, and the reply to store_read closes a read still open.
 */
#include "bridge_script.h"

#include <nlohmann/json.hpp>

#include "lib/bridge.h"

namespace veskora::platform::linux_shell {
namespace {

// A read settles once: finish drops its id from storeReads, so whichever of the end call and the
// host's reply comes second changes nothing. A reply that finds the read open means no call with
// end 1 came, so even a successful one rejects. When `each` throws, the error is kept and later
// entries are skipped, but the promise waits for the end call or the reply. An event goes to a
// copy of its listener set, so handlers may unsubscribe meanwhile, and a throwing handler's error
// is rethrown from a timer so the others still run.
constexpr const char* kScript = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__VESKORA_HOST__')) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.veskora;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var NONCE = __NONCE__;
  var listeners = new Map();
  // the reads of the stored entries under way, by id
  var storeReads = new Map();
  var lastStoreRead = 0;

  function send(kind, name, args) {
    var message;
    try {
      message = JSON.stringify({ nonce: NONCE, kind: kind, name: name, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject('invalid args for command ' + name + ': not serialisable');
    }
    return post(message).then(function (raw) {
      var reply = JSON.parse(raw);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  function listen(event, handler) {
    var name = String(event);
    if (typeof handler !== 'function') throw new TypeError('handler must be a function');
    var set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    set.add(handler);
    return function () { set.delete(handler); };
  }

  Object.defineProperty(window, __EMIT__, {
    value: function (event, payload) {
      var set = listeners.get(event);
      if (!set) return;
      Array.from(set).forEach(function (handler) {
        try { handler(payload); } catch (e) { setTimeout(function () { throw e; }); }
      });
    },
  });

  // The host's web-process side calls this with the entries of a read as
  // they arrive; `end` is 0 while more follow, 1 after the last of a whole
  // body, 2 when the body broke off (the host's reply then says why).
  Object.defineProperty(window, __STORE__, {
    value: function (id, keys, values, end) {
      var read = storeReads.get(id);
      if (!read) return;
      if (read.error === undefined) {
        try {
          for (var i = 0; i < keys.length; i++) read.each(keys[i], values[i]);
        } catch (e) {
          read.error = e;
        }
      }
      if (end === 1) read.finish(read.error);
    },
  });

  function readStore(each) {
    if (typeof each !== 'function') return Promise.reject(new TypeError('each must be a function'));
    var id = ++lastStoreRead;
    return new Promise(function (resolve, reject) {
      var read = { each: each, error: undefined };
      read.finish = function (error) {
        if (!storeReads.has(id)) return;
        storeReads.delete(id);
        if (error === undefined) resolve();
        else reject(error);
      };
      storeReads.set(id, read);
      // the host replies once every entry has been handed over: a body that
      // never ended whole fails here with the host's reason
      send('command', 'store_read', { id: id }).then(
        function () { read.finish(read.error !== undefined ? read.error : 'the stored entries ended inside an entry'); },
        read.finish,
      );
    });
  }

  var host = Object.freeze({
    invoke: function (command, args) { return send('command', String(command), args); },
    listen: listen,
    startDragging: function () { return send('window', 'start_dragging'); },
    minimize: function () { return send('window', 'minimize'); },
    toggleMaximize: function () { return send('window', 'toggle_maximize'); },
    close: function () { return send('window', 'close'); },
    isMaximized: function () { return send('window', 'is_maximized'); },
    onResized: function (handler) { return listen('__window-resized', handler); },
    readStore: readStore,
    setTheme: function (theme) { return send('window', 'set_theme', { theme: theme == null ? null : String(theme) }); },
    version: __VERSION__,
  });
  Object.defineProperty(window, '__VESKORA_HOST__', { value: host });
})();
)JS";

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a value containing its own placeholder is not
  // expanded again. `from` must not be empty, or the loop would not end.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::string bridge_script(const std::string& nonce, const std::string& version) {
  std::string s = kScript;
  // dump() returns a quoted and escaped literal, so the template has no quotes around its
  // placeholders: 1.2 goes in as "1.2". Each pass also scans the values already inserted, so an
  // earlier value must not contain a later placeholder.
  replace_all(s, "__NONCE__", nlohmann::json(nonce).dump());
  replace_all(s, "__STORE__", nlohmann::json(bridge::store_function_name(nonce)).dump());
  replace_all(s, "__EMIT__", nlohmann::json(bridge::emit_function_name(nonce)).dump());
  replace_all(s, "__VERSION__", nlohmann::json(version).dump());
  return s;
}

}  // namespace veskora::platform::linux_shell
