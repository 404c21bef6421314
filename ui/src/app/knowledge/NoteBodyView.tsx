import { useLayoutEffect, useRef, type MouseEvent } from 'react';

/**
 * Shows a detached, already sanitised body (note-body.ts) by moving its nodes
 * into the page. Each body is shown once; a new body replaces the old one.
 */
export function NoteBodyView({ body, className, onClick }: { body: HTMLElement; className: string; onClick?: (e: MouseEvent<HTMLDivElement>) => void }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = box.current;
    // an effect run twice for the same body finds it moved already
    if (!el || !body.firstChild) return;
    // copied first: adopting a node takes it out of the live child list
    const nodes = Array.from(body.childNodes);
    el.replaceChildren(...nodes.map((n) => document.adoptNode(n)));
  }, [body]);
  return <div className={className} ref={box} onClick={onClick} />;
}
