import Image from '@tiptap/extension-image';
import Placeholder from '@tiptap/extension-placeholder';
import { EditorContent, useEditor, useEditorState, type Editor } from '@tiptap/react';
import { BubbleMenu } from '@tiptap/react/menus';
import StarterKit from '@tiptap/starter-kit';
import { Bold, Code, Heading2, Italic, Link2, List, ListOrdered, Quote } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { tr, useLocale, type LocaleKey } from '../lib/i18n';
import './rich-editor.css';

export interface RichTextEditorProps {
  /** HTML. */
  content: string;
  onChange: (html: string) => void;
  onSubmitShortcut?: () => void;
}

export function RichTextEditor({ content, onChange, onSubmitShortcut }: RichTextEditorProps) {
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const submitRef = useRef(onSubmitShortcut);
  submitRef.current = onSubmitShortcut;
  // The HTML the editor is known to hold: what it was given and what it sent
  // out. Comparing against this instead of serialising the document keeps a
  // large body from being written out and parsed a second time on opening.
  const held = useRef(content);

  const editor = useEditor({
    extensions: [
      StarterKit.configure({
        heading: { levels: [2, 3] },
        link: { openOnClick: false, autolink: true },
      }),
      // Block images; pasted and captured pictures arrive as data: URLs.
      Image.configure({ inline: false, allowBase64: true }),
      Placeholder.configure({ placeholder: () => tr('editor.placeholder') }),
    ],
    content,
    editorProps: {
      attributes: { class: 'rich-editor' },
      handleKeyDown: (_view, event) => {
        if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey) || !submitRef.current) return false;
        event.preventDefault();
        submitRef.current();
        return true;
      },
    },
    // Plugins that append to a fresh document (the trailing paragraph) do it
    // now and silently, so the first keypress does not report that as an edit.
    onMount: ({ editor: ed }) => ed.view.dispatch(ed.state.tr.setMeta('preventUpdate', true).setMeta('addToHistory', false)),
    onUpdate: ({ editor: ed }) => {
      held.current = ed.getHTML();
      onChangeRef.current(held.current);
    },
    immediatelyRender: true,
  });

  // A content property that differs from what the editor holds replaces it
  // (a screen loading another item, or clearing after a submit).
  useEffect(() => {
    if (!editor || editor.isDestroyed || content === held.current) return;
    held.current = content;
    editor.commands.setContent(content || '', { emitUpdate: false });
  }, [content, editor]);

  return (
    <div className="rich-editor-wrap">
      {editor && <Bubble editor={editor} />}
      <EditorContent editor={editor} />
    </div>
  );
}

type Mark = { key: string; label: LocaleKey | null; text: string; icon: typeof Bold; active: (e: Editor) => boolean; run: (e: Editor) => void };

const BUTTONS: Mark[] = [
  { key: 'h2', label: null, text: 'H2', icon: Heading2, active: (e) => e.isActive('heading', { level: 2 }), run: (e) => e.chain().focus().toggleHeading({ level: 2 }).run() },
  { key: 'bold', label: null, text: 'Bold', icon: Bold, active: (e) => e.isActive('bold'), run: (e) => e.chain().focus().toggleBold().run() },
  { key: 'italic', label: null, text: 'Italic', icon: Italic, active: (e) => e.isActive('italic'), run: (e) => e.chain().focus().toggleItalic().run() },
  { key: 'code', label: null, text: 'Code', icon: Code, active: (e) => e.isActive('code'), run: (e) => e.chain().focus().toggleCode().run() },
  { key: 'bullet', label: null, text: 'Bullet list', icon: List, active: (e) => e.isActive('bulletList'), run: (e) => e.chain().focus().toggleBulletList().run() },
  { key: 'ordered', label: null, text: 'Ordered list', icon: ListOrdered, active: (e) => e.isActive('orderedList'), run: (e) => e.chain().focus().toggleOrderedList().run() },
  { key: 'quote', label: null, text: 'Quote', icon: Quote, active: (e) => e.isActive('blockquote'), run: (e) => e.chain().focus().toggleBlockquote().run() },
  {
    key: 'link',
    label: 'editor.linkPrompt',
    text: 'Link',
    icon: Link2,
    active: (e) => e.isActive('link'),
    run: (e) => {
      const href = window.prompt(tr('editor.linkPrompt'))?.trim();
      if (href) e.chain().focus().extendMarkRange('link').setLink({ href }).run();
    },
  },
];

function Bubble({ editor }: { editor: Editor }) {
  const { t } = useLocale();
  const active = useEditorState({ editor, selector: ({ editor: e }) => BUTTONS.map((b) => b.active(e)) });
  return (
    <BubbleMenu
      editor={editor}
      className="rich-editor-bubble"
      shouldShow={({ editor: e, state }) => !state.selection.empty && e.isEditable && state.doc.textBetween(state.selection.from, state.selection.to, ' ').trim() !== ''}
    >
      {BUTTONS.map((b, i) => {
        const Icon = b.icon;
        const name = b.label ? t(b.label) : b.text;
        return (
          <button
            key={b.key}
            type="button"
            className={`rich-editor-bubble-btn${active[i] ? ' active' : ''}`}
            aria-label={name}
            aria-pressed={active[i]}
            title={name}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => b.run(editor)}
          >
            <Icon size={15} aria-hidden="true" />
          </button>
        );
      })}
    </BubbleMenu>
  );
}
