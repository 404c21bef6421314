import type { LocaleKey } from '../../lib/i18n';

export type LoginMode = 'login' | 'register';

export interface LoginInput {
  email: string;
  name: string;
  password: string;
  confirm: string;
  agreed: boolean;
}

export type FieldErrors = Partial<Record<'email' | 'name' | 'password' | 'confirm' | 'agree', LocaleKey>>;

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Every rule at once; an empty result means the form may be sent. The e-mail and password are taken as typed. */
export function validateLogin(mode: LoginMode, input: LoginInput): FieldErrors {
  const errors: FieldErrors = {};
  if (!EMAIL.test(input.email)) errors.email = 'login.errEmail';
  if (input.password.length < 6) errors.password = 'login.errPassword';
  if (mode === 'register') {
    if (!input.name.trim()) errors.name = 'login.errName';
    if (input.confirm !== input.password) errors.confirm = 'login.errConfirm';
  }
  if (!input.agreed) errors.agree = 'login.errAgree';
  return errors;
}
