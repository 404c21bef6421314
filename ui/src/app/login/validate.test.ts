import { describe, expect, it } from 'vitest';
import { validateLogin, type LoginInput, type LoginMode } from './validate';

const ok: LoginInput = { email: 'ada@example.org', name: 'Ada', password: 'secret', confirm: 'secret', agreed: true };

describe('validateLogin', () => {
  const cases: [string, LoginMode, Partial<LoginInput>, string[]][] = [
    ['a complete login form', 'login', {}, []],
    // the confirmation of an empty password equals it, so it shows nothing
    ['an empty register form', 'register', { email: '', name: '', password: '', confirm: '', agreed: false }, ['agree', 'email', 'name', 'password']],
    ['an e-mail with a leading blank', 'login', { email: ' ada@example.org' }, ['email']],
    ['an e-mail without a dot after the at sign', 'login', { email: 'ada@example' }, ['email']],
    ['a five-character password', 'login', { password: '12345', confirm: '12345' }, ['password']],
    ['six blanks as password (taken as typed)', 'login', { password: '      ' }, []],
    ['a blank nickname when registering', 'register', { name: '   ' }, ['name']],
    ['a blank nickname when signing in', 'login', { name: '' }, []],
    ['a different confirmation', 'register', { confirm: 'secreT' }, ['confirm']],
    ['no agreement', 'login', { agreed: false }, ['agree']],
  ];
  it.each(cases)('%s', (_name, mode, change, fields) => {
    expect(Object.keys(validateLogin(mode, { ...ok, ...change })).sort()).toEqual(fields);
  });
});
