import { describe, expect, it } from 'vitest';
import { matchBracketWidths } from './brackets';

describe('parenthesis pairs read in two widths', () => {
  it.each([
    ['a full-width pair closed half-width inside Chinese', '例如 “auth”（登录状态)和', '例如 “auth”（登录状态）和'],
    ['a half-width opener around Chinese', '状态(登录）和', '状态（登录）和'],
    ['Latin inside, Chinese before', '使用 Cookie（cookie)存储', '使用 Cookie（cookie）存储'],
    ['Latin inside, Chinese after a blank', '(sign-in） 状态', '（sign-in） 状态'],
    ['English text keeps the half width', 'such as "auth" (sign-in state） and', 'such as "auth" (sign-in state) and'],
    ['a pair across a line break', '状态（登录\n状态)。', '状态（登录\n状态）。'],
    ['nested pairs are matched inside out', '中（a (b）c)', '中（a (b)c）'],
  ])('%s', (_n, text, out) => expect(matchBracketWidths(text)).toBe(out));

  it.each([
    ['pairs already in one width stay, even a half-width pair in Chinese', '状态(登录)和（x）'],
    ['a closer without an opener stays', '1) 第一项）'],
    ['an opener without a closer stays', '（未完 (open'],
    ['no brackets', '你好 world'],
    ['empty', ''],
  ])('%s', (_n, text) => expect(matchBracketWidths(text)).toBe(text));
});
