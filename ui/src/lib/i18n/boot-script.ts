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
    if (host) host.setTheme(mode === 'system' ? null : mode).catch(function () {});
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
    if (locale !== 'zh' && locale !== 'en') {
      var lang = (navigator.language || 'zh').toLowerCase();
      locale = lang.indexOf('zh') === 0 ? 'zh' : 'en';
      localStorage.setItem('veskora-locale', locale);
    }
    root.setAttribute('lang', locale === 'zh' ? 'zh-CN' : 'en');
  } catch (_) {}
}
