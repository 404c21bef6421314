import { Camera, FileText, Globe, Layers, Maximize2, PenLine, Send } from 'lucide-react';
import { useEffect, useRef, useState, type ClipboardEvent } from 'react';
import { tr, useLocale } from '../../lib/i18n';
import { collectArticleFromUrl, type CollectReport } from '../../lib/collect';
import { invoke } from '../../lib/host/bridge';
import { htmlToMarkdown, markdownToHtml, sanitizeHtml } from '../../lib/markdown';
import { failureText, fileToDataUrl, ocrMaterial, recognizeImageText, textToParagraphHtml, type StageMaterial } from '../../lib/ocr';
import { createIndependentCard } from '../../lib/store/operations';
import type { InboxItem } from '../../lib/store/types';
import type { ToastTone } from '../../components/Toast';
import { CaptureEditStage } from './CaptureEditStage';
import { FilePanel, ScreenshotPanel, UrlPanel, type UrlState } from './DockPanels';
import { fileToMarkdown, firstLineTitle, LONG_TEXT_HINT, stagedItem } from './items';
import { ProjectDropdown } from './ProjectDropdown';

type Panel = 'url' | 'image' | 'file' | null;
type Mode = 'collect' | 'card';

/** The screen's OCR state, shared by the image sources: one recognition at a time. */
export interface OcrState {
  busy: boolean;
  progress: string;
  begin(): boolean;
  end(): void;
  setProgress(text: string): void;
}

export interface CaptureHeroProps {
  text: string;
  onTextChange: (text: string) => void;
  onQuickCollect: (text: string) => void;
  onAddItem: (item: InboxItem, message: string) => void;
  notify: (message: string, tone?: ToastTone) => void;
  ocr: OcrState;
  /** Screenshot text from the host, opened once in the stage. */
  incoming: string;
  onIncomingConsumed: () => void;
}

export function CaptureHero({ text, onTextChange, onQuickCollect, onAddItem, notify, ocr, incoming, onIncomingConsumed }: CaptureHeroProps) {
  const { t } = useLocale();
  const [mode, setMode] = useState<Mode>('collect');
  const [panel, setPanel] = useState<Panel>(null);
  const [staged, setStaged] = useState<StageMaterial | null>(null);
  // a new key remounts the stage when new material arrives while one is open
  const [stageKey, setStageKey] = useState(0);

  const [url, setUrl] = useState('');
  const [urlState, setUrlState] = useState<UrlState>('idle');
  const [urlError, setUrlError] = useState('');
  const [urlDomain, setUrlDomain] = useState('');
  const urlInput = useRef<HTMLInputElement>(null);

  const [question, setQuestion] = useState('');
  const [answer, setAnswer] = useState('');
  const [projectId, setProjectId] = useState('');
  const [projectWarning, setProjectWarning] = useState(false);
  const [dropdownOpen, setDropdownOpen] = useState(false);
  const answerBox = useRef<HTMLTextAreaElement>(null);

  const stage = (material: StageMaterial) => {
    setStaged(material);
    setStageKey((k) => k + 1);
  };

  useEffect(() => {
    if (!incoming) return;
    stage(ocrMaterial(incoming, 'capture.stage.source.screenshot'));
    onIncomingConsumed();
  }, [incoming, onIncomingConsumed]);

  useEffect(() => {
    if (panel === 'url') urlInput.current?.focus();
  }, [panel]);

  const resetUrl = () => {
    setUrl('');
    setUrlState('idle');
    setUrlError('');
    setUrlDomain('');
  };

  const ocrHooks = { openStage: stage, notify, setProgress: ocr.setProgress };

  const recognizeFile = async (file: Blob, fallback: 'capture.ocr.fail' | 'capture.ocr.readFail') => {
    if (!ocr.begin()) return;
    try {
      await recognizeImageText(await fileToDataUrl(file), ocrHooks);
    } catch (error) {
      notify(failureText(error, tr(fallback)));
    } finally {
      ocr.end();
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const items = e.clipboardData?.items;
    if (!items) return;
    const entry = Array.from(items).find((i) => i.type.startsWith('image/'));
    const file = entry?.getAsFile();
    if (!file) return;
    e.preventDefault();
    void recognizeFile(file, 'capture.ocr.fail');
  };

  const toStage = () => {
    stage({ source: 'manual', label: tr('capture.stage.source.manual'), title: firstLineTitle(text), body: textToParagraphHtml(text) });
    onTextChange('');
    notify(tr('capture.stage.switched'));
  };

  const parseUrl = () => {
    void collectArticleFromUrl(url, {
      report: (r: CollectReport) => {
        if (r.kind === 'running') setUrlState('loading');
        else if (r.kind === 'success') {
          setUrlState('success');
          setUrlDomain(r.label);
        } else {
          setUrlState('error');
          setUrlError(r.message);
        }
      },
      openEditStage: (a) => stage({ source: 'web', url: a.url, label: a.label, title: a.title, body: a.body }),
      notify: (m) => notify(m),
    });
  };

  const startRegion = async () => {
    try {
      await invoke('start_capture');
    } catch (error) {
      notify(failureText(error, tr('capture.ocr.startFail')));
    }
  };

  const importFile = async (file: File) => {
    let content: string;
    try {
      content = await file.text();
    } catch (error) {
      notify(failureText(error, tr('capture.ocr.readFail')));
      return;
    }
    const read = fileToMarkdown(file.name, content);
    if (!read.ok) return notify(read.error);
    stage({ source: 'markdown', label: file.name, title: read.title, body: sanitizeHtml(markdownToHtml(read.markdown)) });
    notify(tr('capture.file.imported'));
  };

  const submitStage = (html: string, title: string) => {
    if (!staged) return;
    const markdown = htmlToMarkdown(html);
    const item = markdown.trim() ? stagedItem({ markdown, title, source: staged.source, url: staged.url }) : null;
    if (!item) return notify(tr('inbox.emptyContent'));
    onAddItem(item, tr(staged.source === 'web' ? 'inbox.collectedFromWeb' : 'inbox.collected'));
    setStaged(null);
    resetUrl();
  };

  const submitCard = () => {
    if (!question.trim() || !answer.trim()) return;
    if (!projectId) {
      setProjectWarning(true);
      setDropdownOpen(true);
      notify(tr('capture.quickCard.projectRequired'));
      return;
    }
    createIndependentCard({ question: question.trim(), answer: answer.trim(), projectId, type: 'question' });
    notify(tr('inbox.cardCreated'), 'success');
    setQuestion('');
    setAnswer('');
    setProjectWarning(false);
  };

  if (staged) {
    return (
      <CaptureEditStage
        key={stageKey}
        material={staged}
        onBack={() => {
          setStaged(null);
          resetUrl();
        }}
        onSubmit={submitStage}
      />
    );
  }

  const long = text.trim().length > LONG_TEXT_HINT;
  const pills = [
    { key: 'url', label: t('capture.pill.url'), icon: Globe },
    { key: 'image', label: t('capture.pill.screenshot'), icon: Camera },
    { key: 'file', label: t('capture.pill.file'), icon: FileText },
  ] as const;

  return (
    <div className={`capture-hero mode-${mode}`}>
      <div className="capture-mode-switch" role="tablist">
        <button type="button" role="tab" aria-selected={mode === 'collect'} className={mode === 'collect' ? 'active' : ''} onClick={() => setMode('collect')}>
          <PenLine size={14} aria-hidden="true" />
          {t('capture.mode.collect')}
        </button>
        <button type="button" role="tab" aria-selected={mode === 'card'} className={mode === 'card' ? 'active' : ''} onClick={() => setMode('card')}>
          <Layers size={14} aria-hidden="true" />
          {t('capture.mode.card')}
        </button>
      </div>

      {mode === 'collect' ? (
        <>
          <h2 className="capture-hero-title">{t('capture.collect.title')}</h2>
          <p className="capture-hero-sub">{t('capture.collect.sub')}</p>
          <div className="capture-box">
            <textarea
              className="capture-input"
              value={text}
              rows={4}
              placeholder={t('capture.collect.placeholder')}
              aria-label={t('capture.collect.title')}
              onChange={(e) => onTextChange(e.target.value)}
              onPaste={onPaste}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
                  e.preventDefault();
                  onQuickCollect(text);
                }
              }}
            />
            <div className="capture-box-foot">
              <span className="capture-hint">
                {long ? (
                  <>
                    {t('capture.longhandPrefix')}{' '}
                    <button type="button" className="capture-longhand strong" title={t('capture.expandHint')} onClick={toStage}>
                      <Maximize2 size={12} aria-hidden="true" />
                      {t('capture.longhandBtn')}
                    </button>
                  </>
                ) : (
                  <>
                    <kbd>Enter</kbd> {t('capture.collect.enterLabel')} · <kbd>Shift+Enter</kbd> {t('capture.collect.newlineLabel')}
                    {text.trim() && (
                      <button type="button" className="capture-longhand" title={t('capture.expandHint')} onClick={toStage}>
                        <Maximize2 size={12} aria-hidden="true" />
                        {t('capture.longhandBtnShort')}
                      </button>
                    )}
                  </>
                )}
              </span>
              <button type="button" className="btn btn-primary btn-sm capture-submit" onClick={() => onQuickCollect(text)}>
                <Send size={14} aria-hidden="true" />
                {t('capture.submitBtn')}
              </button>
            </div>
          </div>

          <div className="capture-dock">
            <div className="capture-pills">
              {pills.map(({ key, label, icon: Icon }) => (
                <button
                  key={key}
                  type="button"
                  className={`capture-pill${panel === key ? ' active' : ''}`}
                  aria-expanded={panel === key}
                  onClick={() => setPanel((p) => (p === key ? null : key))}
                >
                  <Icon size={14} aria-hidden="true" />
                  {label}
                </button>
              ))}
            </div>
            {panel === 'url' && (
              <UrlPanel
                inputRef={urlInput}
                value={url}
                state={urlState}
                error={urlError}
                domain={urlDomain}
                onChange={(v) => {
                  setUrl(v);
                  if (urlState === 'error') setUrlState('idle');
                }}
                onParse={() => url.trim() && urlState !== 'loading' && parseUrl()}
                onClear={() => {
                  resetUrl();
                  setTimeout(() => urlInput.current?.focus(), 0);
                }}
              />
            )}
            {panel === 'image' && (
              <ScreenshotPanel
                busy={ocr.busy}
                progress={ocr.progress}
                onRegion={() => void startRegion()}
                onImageFile={(f) => void recognizeFile(f, 'capture.ocr.readFail')}
              />
            )}
            {panel === 'file' && <FilePanel onFile={(f) => void importFile(f)} />}
          </div>
        </>
      ) : (
        <>
          <h2 className="capture-hero-title">{t('capture.quickCard.title')}</h2>
          <p className="capture-hero-sub">{t('capture.quickCard.sub')}</p>
          <div className="capture-box quick-card">
            <input
              className="quick-card-question"
              value={question}
              placeholder={t('capture.quickCard.qPlaceholder')}
              aria-label={t('capture.quickCard.qPlaceholder')}
              onChange={(e) => setQuestion(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
                  e.preventDefault();
                  answerBox.current?.focus();
                }
              }}
            />
            <textarea
              ref={answerBox}
              className="quick-card-answer"
              rows={3}
              value={answer}
              placeholder={t('capture.quickCard.aPlaceholder')}
              aria-label={t('capture.quickCard.aPlaceholder')}
              onChange={(e) => setAnswer(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
                  e.preventDefault();
                  submitCard();
                } else if (e.key === 'Escape') setMode('collect');
              }}
            />
            <div className="capture-box-foot">
              <ProjectDropdown
                value={projectId}
                onChange={(id) => {
                  setProjectId(id);
                  setProjectWarning(false);
                }}
                open={dropdownOpen}
                onOpenChange={setDropdownOpen}
              />
              {projectWarning ? (
                <span className="capture-hint warn" role="alert">
                  {t('capture.quickCard.projectRequired')}
                </span>
              ) : (
                <span className="capture-hint">
                  <kbd>Enter</kbd> {t('capture.quickCard.enterHint')}
                </span>
              )}
              <button type="button" className="btn btn-primary btn-sm" onClick={submitCard}>
                {t('capture.quickCard.submit')}
              </button>
            </div>
          </div>
        </>
      )}
    </div>
  );
}
