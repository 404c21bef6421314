// Runs inline, first in every page's body, before any paint. It must be
// self-contained: the build inlines its source text, not a module.
export function bootScript(): void {
  var root = document.documentElement;
  try {
    var stored = localStorage.getItem('veskora-theme');
    var mode = stored === 'light' || stored === 'dark' ? stored : 'system';
    var media = window.matchMedia('(prefers-color-scheme: dark)');
    root.setAttribute('data-theme', mode === 'dark' || (mode === 'system' && media.matches) ? 'dark' : 'light');
    var host = (window as unknown as { __VESKORA_HOST__?: { setTheme(t: string | null): Promise<void> } })
      .__VESKORA_HOST__;
    if (host) {
      // The native frame follows in the background; a host that fails here
      // must not change what the page shows.
      try {
        var pending = host.setTheme(mode === 'system' ? null : mode);
        if (pending && typeof pending.then === 'function') pending.then(undefined, function () {});
      } catch (_) {}
    }
    var follow = function (e: MediaQueryListEvent) {
      var now = null;
      try {
        now = localStorage.getItem('veskora-theme');
      } catch (_) {}
      if (now !== 'light' && now !== 'dark') root.setAttribute('data-theme', e.matches ? 'dark' : 'light');
    };
    if (media.addEventListener) media.addEventListener('change', follow);
    else media.addListener(follow);
  } catch (_) {
    root.setAttribute('data-theme', 'light');
  }
  try {
    var locale = localStorage.getItem('veskora-locale');
    var detected = locale !== 'zh' && locale !== 'en';
    if (detected) {
      var lang = (navigator.language || 'zh').toLowerCase();
      locale = lang.indexOf('zh') === 0 ? 'zh' : 'en';
    }
    root.setAttribute('lang', locale === 'zh' ? 'zh-CN' : 'en');
    // Set before storing: a full storage must not leave the page in the wrong language.
    if (detected) localStorage.setItem('veskora-locale', locale as string);
  } catch (_) {}
}
