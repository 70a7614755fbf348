// The examples and the language page, put into the bundle when it is built.
declare module 'virtual:content' {
  export const examples: Record<string, string>;
  export const helpHtml: string;
}
