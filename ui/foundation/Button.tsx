import type { ComponentPropsWithRef } from 'react';
import { cx } from './classes';

export const BUSY_LABEL = '잠깐만…';

export type ButtonVariant = 'fill' | 'weak';

export interface ButtonProps extends Omit<ComponentPropsWithRef<'button'>, 'type'> {
  variant?: ButtonVariant;
  /** While busy the button shows "잠깐만…", is disabled and tells assistive technology it is busy. */
  busy?: boolean;
  /** Only a form's own action asks for a submit button; every other button is a plain one. */
  type?: 'button' | 'submit';
}

export function Button({
  variant = 'fill',
  busy = false,
  disabled = false,
  type = 'button',
  className,
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      className={cx('btn', `btn--${variant}`, className)}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
    >
      {busy ? BUSY_LABEL : children}
    </button>
  );
}
