// The page's own styles: the prerendered boot page needs them to paint.
import './styles/theme.css';
import './styles/base.css';

// The prerendered page paints before the app's code is fetched, compiled and
// run, so the window shows the page at once instead of staying blank while the
// bundle compiles. A page that is not shown gets no frames: it starts at once.
let started = false;
const start = () => {
  if (started) return;
  started = true;
  void import('./start');
};
if (document.visibilityState === 'hidden' || typeof requestAnimationFrame !== 'function') start();
else {
  requestAnimationFrame(() => setTimeout(start, 0));
  setTimeout(start, 1000);
}
