export { fetchUrlContent, type PageContent } from './fetch-url';
export {
  parseArticleFromHtml,
  parsedArticleToPlainText,
  cleanArticleHtml,
  absolutizeHtmlImageSources,
  absolutizeImageElements,
  resolveAgainstBase,
  type ParsedArticle,
} from './parse-article';
export { collectArticleFromUrl, type CollectReport, type CollectHooks, type CollectedArticle } from './collect-article';
