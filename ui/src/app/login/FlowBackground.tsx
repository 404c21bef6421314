// The login page's backdrop: nodes joined by curved links, dots travelling on
// sixteen of them. Drawn once; the dots move by CSS animation along each
// link's own path, so the page does no script work while it is open, and
// "reduce motion" stops them (login.css).

const NODES: [number, number][] = [
  [120, 140], [360, 90], [610, 190], [880, 110], [1150, 170], [1340, 80],
  [210, 420], [470, 360], [760, 450], [1020, 380], [1290, 430],
  [90, 720], [380, 660], [650, 760], [930, 690], [1200, 760], [1380, 640],
];

// Pairs of node indexes; the first sixteen carry a dot.
const LINKS: [number, number][] = [
  [0, 1], [1, 2], [2, 3], [3, 4], [4, 5], [0, 6], [1, 7], [2, 8], [3, 9], [4, 10],
  [6, 7], [7, 8], [8, 9], [9, 10], [6, 12], [8, 13],
  [11, 12], [12, 13], [13, 14], [14, 15], [15, 16], [10, 16], [9, 14], [5, 10],
];

function curve([x1, y1]: [number, number], [x2, y2]: [number, number], i: number): string {
  const mx = (x1 + x2) / 2;
  const my = (y1 + y2) / 2;
  const bend = (i % 2 === 0 ? 1 : -1) * 0.18;
  return `M${x1} ${y1} Q${mx + (y2 - y1) * bend} ${my - (x2 - x1) * bend} ${x2} ${y2}`;
}

const PATHS = LINKS.map(([a, b], i) => curve(NODES[a], NODES[b], i));

export function FlowBackground() {
  return (
    <svg className="login-flow login-flow-bg" viewBox="0 0 1440 900" preserveAspectRatio="xMidYMid slice" aria-hidden="true" focusable="false">
      {PATHS.map((d, i) => (
        <path key={d} d={d} className={`login-flow-link${i % 3 === 2 ? ' dashed' : ''}`} />
      ))}
      {NODES.map(([x, y], i) => (
        <circle key={i} cx={x} cy={y} r={i % 4 === 0 ? 7 : 5} className="login-flow-node" />
      ))}
      {PATHS.slice(0, 16).map((d, i) => (
        <circle
          key={`dot-${i}`}
          r={3}
          className="login-flow-dot"
          style={{ offsetPath: `path('${d}')`, animationDuration: `${7.5 + ((i * 37) % 66) / 10}s`, animationDelay: `${-i * 0.9}s` }}
        />
      ))}
    </svg>
  );
}
