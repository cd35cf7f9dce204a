import { useId, type ComponentPropsWithRef, type ReactNode } from 'react';
import { cx } from './classes';

/** The red line for a form's error, or a page-level error at the top of a page. */
export function ErrorLine({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <p className={cx('field__error', className)} role="alert">
      {children}
    </p>
  );
}

/** What a field hands to its control so that label, input and error line belong together. */
export interface FieldControlProps {
  id: string;
  className: string;
  'aria-invalid': true | undefined;
  'aria-describedby': string | undefined;
}

export interface FieldFrameProps {
  label: ReactNode;
  /** An error about this field alone, shown under it. */
  error?: string | null;
  className?: string;
  /** The control's id; one is made up when it is not given. */
  id?: string | undefined;
  children: (control: FieldControlProps) => ReactNode;
}

/** The frame of a field around any control (a select, a text area, a date input…). */
export function FieldFrame({ label, error, className, id: givenId, children }: FieldFrameProps) {
  const madeId = useId();
  const id = givenId ?? madeId;
  const errorId = `${id}-error`;
  return (
    <div className={cx('field', className)}>
      <label className="field__label" htmlFor={id}>
        {label}
      </label>
      {children({
        id,
        className: 'field__input',
        'aria-invalid': error ? true : undefined,
        'aria-describedby': error ? errorId : undefined,
      })}
      {error ? (
        <p className="field__error" id={errorId}>
          {error}
        </p>
      ) : null}
    </div>
  );
}

export interface FieldProps extends ComponentPropsWithRef<'input'> {
  label: ReactNode;
  error?: string | null;
}

/** A labelled text input. */
export function Field({ label, error, className, ...input }: FieldProps) {
  return (
    <FieldFrame label={label} error={error} className={className} id={input.id}>
      {(control) => <input {...input} {...control} />}
    </FieldFrame>
  );
}
