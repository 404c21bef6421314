import { Suspense } from 'react';
import { lazyComponent } from '../lib/lazy-component';
import type { RichTextEditorProps } from './RichTextEditor';

// The editor and its document model are the largest part of the app's code and
// only needed once something is edited: they load then, or on the first
// pointer or key press anywhere (preloadRichTextEditor), ahead of the need.
const Editor = lazyComponent<RichTextEditorProps>(() => import('./RichTextEditor').then((m) => ({ default: m.RichTextEditor })));

export function preloadRichTextEditor(): Promise<unknown> {
  return Editor.preload().catch(() => {});
}

export function LazyRichTextEditor(props: RichTextEditorProps) {
  return (
    <Suspense fallback={<div className="rich-editor-wrap" aria-busy="true" />}>
      <Editor {...props} />
    </Suspense>
  );
}
